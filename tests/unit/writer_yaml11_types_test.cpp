#include <gtest/gtest.h>

#include <string_view>

#include "writer/yaml11_types.h"

namespace {

using qelt::writer::yaml11_plain_type;
using qelt::writer::Yaml11Type;

struct Case {
  std::string_view text;
  Yaml11Type type;
};

void expect_types(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(yaml11_plain_type(c.text), c.type);
  }
}

TEST(yaml11_plain_type, words) {
  constexpr auto b = Yaml11Type::boolean;
  constexpr auto t = Yaml11Type::text;
  expect_types({
      {"y", b},
      {"Y", b},
      {"n", b},
      {"N", b},
      {"yes", b},
      {"NO", b},
      {"True", b},
      {"FALSE", b},
      {"on", b},
      {"Off", b},
      {"", Yaml11Type::null},
      {"~", Yaml11Type::null},
      {"null", Yaml11Type::null},
      {"NULL", Yaml11Type::null},
      {"<<", Yaml11Type::merge},
      {"=", Yaml11Type::value},
      {"yES", t},
      {"oN", t},
      {"nul", t},
      {"Nil", t},
      {"none", t},
      {"yy", t},
      {"<", t},
      {"<<<", t},
      {"==", t},
      {"~~", t},
      {"tRUE", t},
      {"web", t},
      {"nginx", t},
      {"v1", t},
  });
}

TEST(yaml11_plain_type, integers) {
  constexpr auto i = Yaml11Type::integer;
  constexpr auto t = Yaml11Type::text;
  expect_types({
      // Decimal, with "_" anywhere after the first digit.
      {"0", i},
      {"7", i},
      {"-7", i},
      {"+7", i},
      {"1_000", i},
      {"1_", i},
      {"1__0", i},
      {"+1_0", i},
      {"_1", t},
      {"+_1", t},
      {"1_a", t},
      {"+", t},
      // A leading zero makes it octal: digits 0 to 7 and "_".
      {"007", i},
      {"07_7", i},
      {"0_", i},
      {"-0_7", i},
      {"08", t},
      {"0_9", t},
      // Binary and hexadecimal, lower-case prefixes only.
      {"0b101", i},
      {"0b_", i},
      {"+0b1", i},
      {"-0b1_0", i},
      {"0b", t},
      {"0b2", t},
      {"0B1", t},
      {"0x1F", i},
      {"+0x1F", i},
      {"0x_", i},
      {"-0xdead_beef", i},
      {"0x", t},
      {"0xg", t},
      {"0X1F", t},
      // Base 60: a first group without a leading zero, then groups of one
      // digit or of two below 60.
      {"1:20", i},
      {"190:20:30", i},
      {"-1:0:59", i},
      {"1_0:5", i},
      {"0:20", t},
      {"1:60", t},
      {"1:200", t},
      {"1:", t},
      {":20", t},
      {"1::2", t},
      {"1:2_0", t},
  });
}

TEST(yaml11_plain_type, reals) {
  constexpr auto r = Yaml11Type::real;
  constexpr auto t = Yaml11Type::text;
  expect_types({
      // A point after one digit or more; "_" among the digits; an exponent
      // only with its sign.
      {"1.5", r},
      {"1.", r},
      {"-1.5", r},
      {"1_0.5", r},
      {"1.5_", r},
      {"1._5e+3", r},
      {"0.5", r},
      {"09.5", r},
      {"1.5e-3", r},
      {"1.5e3", t},
      {"1.5e+", t},
      {"1.5e+3_", t},
      {"1.0.0", t},
      {"1.2.3", t},
      {"1e+3", t},
      {"_1.5", t},
      // A leading point: digits and no sign, or the special forms.
      {".5", r},
      {".5_5", r},
      {".5E+1", r},
      {".", t},
      {"._5", t},
      {"+.5", t},
      {".inf", r},
      {"-.Inf", r},
      {"+.INF", r},
      {".nan", r},
      {".NaN", r},
      {".NAN", r},
      {"+.nan", t},
      {".iNf", t},
      {"inf", t},
      {"NaN", t},
      // Base 60 with a fraction; the first group may start with zero.
      {"190:20:30.15", r},
      {"0:30.", r},
      {"1:60.5", t},
      {"1:20.5e+1", t},
  });
}

TEST(yaml11_plain_type, timestamps) {
  constexpr auto s = Yaml11Type::timestamp;
  constexpr auto t = Yaml11Type::text;
  expect_types({
      // A date alone has two-digit month and day.
      {"2001-12-14", s},
      {"0000-00-00", s},
      {"2001-1-14", t},
      {"2001-12-1", t},
      {"20011-12-14", t},
      {"2001-12", t},
      {"2001-12-14x", t},
      // With a time: "T", "t" or blanks between; fraction and zone optional.
      {"2001-12-14t21:59:43.10-05:00", s},
      {"2001-12-14T21:59:43Z", s},
      {"2001-12-14 21:59:43.10 -5", s},
      {"2001-12-14\t 21:59:43", s},
      {"2001-1-2 3:04:05.", s},
      {"2001-12-14 21:59:43 Z", s},
      {"2001-12-14 21:59:43+05:30", s},
      {"2001-12-14 21:59", t},
      {"2001-12-14T21:59:43+", t},
      {"2001-12-14T21:59:43 +5:0", t},
      {"2001-12-14T21:5:43", t},
      {"2001-12-14T121:59:43", t},
      {"2001-12-14 21:59:43 ", t},
      {"2001-12-14 21:59:43 z", t},
      {"2001-12-14x21:59:43", t},
  });
}

}  // namespace
