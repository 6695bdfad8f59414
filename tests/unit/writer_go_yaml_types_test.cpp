/*
 * Pins which plain texts go_yaml_reads_as_text reports as text and which as another type. Each
 * test passes a table of texts and expected answers to one helper, which puts them to the function
 * in turn. Many entries come in pairs just inside and just past a limit, so a changed rule shows
 * at the edge it moved.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "writer/go_yaml_types.h"

namespace {

using qelt::writer::go_yaml_reads_as_text;

struct Case {
  // Only a view: the texts that tables build with std::string are temporaries that last until the
  // expect_answers call ends, so a Case must not be kept beyond it.
  std::string_view text;
  bool reads_as_text;
};

void expect_answers(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // EXPECT_EQ does not stop the loop, so one run reports every wrong entry; the trace says which
    // text it was.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(go_yaml_reads_as_text(c.text), c.reads_as_text);
  }
}

constexpr bool typed = false;
constexpr bool text = true;

TEST(go_yaml_reads_as_text, words) {
  expect_answers({
      {"", typed},     {"y", typed},    {"N", typed},    {"yes", typed},
      {"Off", typed},  {"on", typed},   {"TRUE", typed}, {"~", typed},
      {"Null", typed}, {"NULL", typed}, {".Inf", typed}, {"-.INF", typed},
      {".NaN", typed}, {"<<", typed},   {"yES", text},   {"nil", text},
      {"+.nan", text}, {".iNf", text},  {"=", text},     {"<", text},
      {"<<<", text},   {"Inf", text},   {"NaN", text},   {"web", text},
  });
}

// Underscores after the first digit are dropped before the prefix is read, so 0_x1 reads as 0x1,
// while _1 stays text. A sign after the prefix passes for 0b and 0o but not for 0B and 0O.
TEST(go_yaml_reads_as_text, integers_drop_underscores_and_take_go_prefixes) {
  expect_answers({
      {"0", typed},    {"007", typed},  {"0X1F", typed}, {"0B101", typed},
      {"0O17", typed}, {"0o17", typed}, {"+_1", typed},  {"-_1", typed},
      {"0x_1", typed}, {"0_x1", typed}, {"1__2", typed}, {"1_", typed},
      {"0b-1", typed}, {"0b+1", typed}, {"0o-7", typed}, {"-0b101", typed},
      {"_1", text},    {"0x", text},    {"0X", text},    {"+", text},
      {"-", text},     {"+_", text},    {"0b", text},    {"0b2", text},
      {"0B-1", text},  {"0O+7", text},  {"0o9", text},   {"1_a", text},
      {"0x1g", text},  {"1.2.3", text}, {"v1", text},    {"10.0.0.1", text},
      {"2Gi", text},   {"500m", text},
  });
}

// Without a sign the limit is 2^64 - 1; a sign narrows it to the int64 range, so
// +0x8000000000000000 is text and its negative is typed. Leading zeros do not count as bits.
TEST(go_yaml_reads_as_text, integers_within_64_bits) {
  expect_answers({
      {"0xFFFFFFFFFFFFFFFF", typed},
      {"0x10000000000000000", text},
      {"+0x7FFFFFFFFFFFFFFF", typed},
      {"+0x8000000000000000", text},
      {"-0x8000000000000000", typed},
      {"-0x8000000000000001", text},
      {"0b" + std::string(64, '1'), typed},
      {"0b" + std::string(65, '1'), text},
      {"0b" + std::string(70, '0') + "1", typed},
      // Past 64 bits, decimal digits are still a real.
      {"18446744073709551616", typed},
      {"-9223372036854775809", typed},
  });
}

// Overflow makes a number text, underflow does not: 1e400 is text, 1e-400 typed. digits_309 is
// 1e308 and fits a double; digits_310 is 1e309 and does not.
TEST(go_yaml_reads_as_text, reals_within_the_doubles) {
  const std::string digits_309 = "1" + std::string(308, '0');
  const std::string digits_310 = "1" + std::string(309, '0');
  const std::string small = "0." + std::string(400, '0') + "1";
  expect_answers({
      {"1e5", typed},
      {"1_0e5", typed},
      {"1e_5", typed},
      {"5.", typed},
      {".5", typed},
      {"+.5", typed},
      {"-.5e-3", typed},
      {"08", typed},
      {"1.5e3_", typed},
      {"1.7976931348623158e308", typed},
      {"1.7976931348623159e308", text},
      {"17976931348623159e292", text},
      {"0.00017976931348623158e312", typed},
      {"1e400", text},
      {"-1e400", text},
      {".1e400", text},
      {"0e400", typed},
      {"1e-400", typed},
      {small, typed},
      {digits_309, typed},
      {digits_310, text},
      {"1e", text},
      {"1e+", text},
      {"1.5.1", text},
      // After a leading point the underscores stay, between digits only.
      {".5_5", typed},
      {".5e1_0", typed},
      {"._5", text},
      {".5_", text},
      {".5e_1", text},
      {".e5", text},
      {".", text},
  });
}

// The day must exist: 2000-02-29 is typed, 2001-02-29 text. After a T a zone is required, after a
// space it is refused.
TEST(go_yaml_reads_as_text, timestamps_of_go_layouts) {
  expect_answers({
      {"2001-12-14", typed},
      {"2001-1-2", typed},
      {"2000-02-29", typed},
      {"2001-12-14t21:59:43.10-05:00", typed},
      {"2001-12-14T21:59:43Z", typed},
      {"2001-12-14T1:2:3.5Z", typed},
      {"2001-12-14T21:59:43-+5:+0", typed},
      {"2001-12-14 1:2:3", typed},
      {"2001-12-14  21:59:43", typed},
      {"2001-12-14 21:59:43,5", typed},
      {"2001-02-29", text},
      {"2001-13-1", text},
      {"2001-0-1", text},
      {"2001-001-1", text},
      {"2001-12-14T21:59:43", text},
      {"2001-12-14T21:59:43+5", text},
      {"2001-12-14T24:00:00Z", text},
      {"2001-12-14T1:2:3.Z", text},
      {"2001-12-14t1:2:3z", text},
      {"2001-12-14 21:59:43.10 -5", text},
      {"2001-12-14 21:59:43Z", text},
      {"2001-12-14x", text},
      {"20011-12-14", text},
      {"2001-12", text},
  });
}

}  // namespace
