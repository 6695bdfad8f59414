#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "screens/failure.h"
#include "style/color_switch.h"
#include "support/stdout_capture.h"
#include "unit/screens_text.h"

namespace {

using qelt::testing::joined;
using qelt::testing::StdoutCapture;
using qelt::testing::without_escapes;

using qelt::base::Failure;
using qelt::base::FailureKind;
using qelt::base::FatalStop;
using qelt::base::StopKind;
using qelt::screens::failure_hook;
using qelt::screens::failure_prints;
using qelt::screens::Prints;

FatalStop fixed(FailureKind kind, std::string message) {
  return FatalStop(StopKind::fixed, Failure(kind, std::move(message)));
}

FatalStop composed(FailureKind kind, std::string detail, std::uint64_t line = 0,
                   std::uint64_t column = 0) {
  return FatalStop(StopKind::composed,
                   Failure(kind, std::move(detail), line, column));
}

std::string separator_line() {
  std::string line;
  for (int i = 0; i < 83; ++i) line += "\u2015";
  return line + "\n";
}

std::string plain_header() {
  return separator_line() +
         "  :: Qelt ::  version : 0.2                     license : MIT   "
         "author : o-Pemwick\n" +
         separator_line();
}

constexpr std::string_view plain_usage =
    " Usage :\n"
    "\n"
    " qelt SEARCH [DEF]\n"
    "\n"
    "     you MUST use pipe with qelt command\n"
    "\n"
    "     SEARCH : value of matching yaml node (kubernetes resource name)\n"
    "\n"
    "        DEF : the yaml node to look for\n"
    "              (default : 'metadata.name', dot is the separator for embed "
    "nodes)\n";

std::string plain_screen(std::string_view message, bool with_usage) {
  std::string screen =
      plain_header() + "\n error : " + std::string(message) + "\n\n";
  if (with_usage) screen += std::string(plain_usage) + "\n";
  return screen;
}

TEST(failure_prints, screen_by_kind) {
  struct Case {
    FailureKind kind;
    std::string_view message;
    bool with_usage;
  };
  constexpr Case cases[] = {
      {FailureKind::bad_arguments, "invalid parameter. Type qelt for help",
       true},
      {FailureKind::no_data,
       "you must send data using pipe. Type qelt for help", true},
      {FailureKind::no_match, "no match found for specified pattern", false},
      // The kind decides, not the text.
      {FailureKind::no_data, "no match found for specified pattern", true},
      {FailureKind::no_match, "no match found for specified pattern.", false},
      {FailureKind::bad_arguments, "ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const FatalStop stop = fixed(c.kind, std::string(c.message));
    const std::string plain = joined(failure_prints(stop, false));
    EXPECT_EQ(plain, plain_screen(c.message, c.with_usage));
    const std::string colored = joined(failure_prints(stop, true));
    EXPECT_EQ(without_escapes(colored), plain);
  }
}

TEST(failure_prints, nothing_for_composed_stops_and_short_messages) {
  const FatalStop stops[] = {
      fixed(FailureKind::bad_arguments, ""),
      fixed(FailureKind::no_data, "x"),
      composed(FailureKind::bad_arguments,
               "invalid parameter. Type qelt for help"),
      composed(FailureKind::write_failed, "standard output: No space left"),
  };
  for (const FatalStop& stop : stops) {
    SCOPED_TRACE(stop.message());
    EXPECT_TRUE(failure_prints(stop, true).empty());
    EXPECT_TRUE(failure_prints(stop, false).empty());
  }
}

TEST(failure_prints, coloured_error_line_and_the_help_screens_header) {
  const Prints prints = failure_prints(
      fixed(FailureKind::no_match, "no match found for specified pattern"),
      true);
  ASSERT_EQ(prints.size(), 10u);  // seven of the header, three of the error
  EXPECT_EQ(prints[8],
            " \x1b[1m\x1b[38;2;175;37;21merror\x1b[0m\x1b[1m\x1b[0m : "
            "\x1b[38;2;210;99;86mno match found for specified pattern\x1b[0m"
            "\n");
  const Prints header =
      qelt::screens::header_prints("Qelt", "0.2", "MIT", "o-Pemwick", true);
  EXPECT_EQ(Prints(prints.begin(), prints.begin() + 7), header);
  const Prints help = qelt::screens::help_prints(true);
  EXPECT_EQ(Prints(help.begin(), help.begin() + 7), header);
}

TEST(failure_hook, prints_the_screen_to_standard_output) {
  const FatalStop stops[] = {
      fixed(FailureKind::no_data,
            "you must send data using pipe. Type qelt for help"),
      fixed(FailureKind::no_match, "no match found for specified pattern"),
  };
  const bool color_on = qelt::style::color_switch().is_on();
  for (const FatalStop& stop : stops) {
    SCOPED_TRACE(stop.message());
    StdoutCapture capture;
    failure_hook(stop);
    const std::string written = capture.finish();
    EXPECT_EQ(written, joined(failure_prints(stop, color_on)));
    EXPECT_EQ(without_escapes(written),
              plain_screen(stop.message(), stop.message() !=
                                               "no match found for specified "
                                               "pattern"));
  }
}

TEST(failure_hook, silent_for_a_composed_stop) {
  StdoutCapture capture;
  failure_hook(composed(FailureKind::invalid_utf8, "not UTF-8", 2, 1));
  EXPECT_EQ(capture.finish(), "");
}

TEST(failure_hook, failed_write_raises_a_composed_stop) {
  StdoutCapture capture("/dev/full");
  try {
    failure_hook(fixed(FailureKind::bad_arguments,
                       "invalid parameter. Type qelt for help"));
  } catch (const FatalStop& stop) {
    capture.finish();
    EXPECT_EQ(stop.kind(), StopKind::composed);
    EXPECT_EQ(stop.failure().kind, FailureKind::write_failed);
    return;
  }
  capture.finish();
  FAIL() << "no stop raised";
}

// The line QELT_VERBOSE asks for: the place where there is one, the kind,
// the detail, and one line break at the end whatever the detail holds.
TEST(verbose_line, says_where_and_what_in_one_line) {
  struct Case {
    FatalStop stop;
    std::string_view line;
  };
  const Case cases[] = {
      {composed(FailureKind::malformed_input, "a flow collection is not closed",
                200004, 17),
       "qelt: line 200004, column 17: malformed YAML: a flow collection is "
       "not closed\n"},
      {composed(FailureKind::invalid_utf8, "a byte", 2, 1),
       "qelt: line 2, column 1: invalid UTF-8: a byte\n"},
      {composed(FailureKind::bad_setting, "QELT_THREADS=\"x\" is wrong"),
       "qelt: bad setting: QELT_THREADS=\"x\" is wrong\n"},
      {composed(FailureKind::write_failed, "standard output: No space"),
       "qelt: write failed: standard output: No space\n"},
      {composed(FailureKind::out_of_memory, ""), "qelt: out of memory\n"},
      {composed(FailureKind::read_failed, "two\nlines\r"),
       "qelt: read failed: two lines \n"},
      {fixed(FailureKind::no_match, "no match found for specified pattern"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(qelt::screens::verbose_line(c.stop), c.line);
  }
}

}  // namespace
