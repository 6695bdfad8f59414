#include <gtest/gtest.h>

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

using qelt::base::FatalStop;
using qelt::base::SourcePlace;
using qelt::base::StopKind;
using qelt::screens::failure_hook;
using qelt::screens::failure_prints;
using qelt::screens::Prints;

FatalStop fixed(std::string message) {
  return FatalStop(StopKind::fixed, std::move(message), SourcePlace::here());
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

TEST(failure_prints, screen_by_message) {
  struct Case {
    std::string_view message;
    bool with_usage;
  };
  constexpr Case cases[] = {
      {"invalid parameter. Type qelt for help", true},
      {"you must send data using pipe. Type qelt for help", true},
      {"no match found for specified pattern", false},
      // Only the exact 36 bytes leave the usage block out.
      {"no match found for specified pattern.", true},
      {"no match found for specified patter", true},
      {"No match found for specified pattern", true},
      {"ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string plain =
        joined(failure_prints(fixed(std::string(c.message)), false));
    EXPECT_EQ(plain, plain_screen(c.message, c.with_usage));
    const std::string colored =
        joined(failure_prints(fixed(std::string(c.message)), true));
    EXPECT_EQ(without_escapes(colored), plain);
  }
}

TEST(failure_prints, nothing_for_composed_stops_and_short_messages) {
  const FatalStop stops[] = {
      fixed(""),
      fixed("x"),
      FatalStop(StopKind::composed, "invalid parameter. Type qelt for help",
                SourcePlace::here()),
      FatalStop(StopKind::composed, "write to standard output failed",
                SourcePlace::here()),
  };
  for (const FatalStop& stop : stops) {
    SCOPED_TRACE(stop.message());
    EXPECT_TRUE(failure_prints(stop, true).empty());
    EXPECT_TRUE(failure_prints(stop, false).empty());
  }
}

TEST(failure_prints, coloured_error_line_and_the_help_screens_header) {
  const Prints prints =
      failure_prints(fixed("no match found for specified pattern"), true);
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
      fixed("you must send data using pipe. Type qelt for help"),
      fixed("no match found for specified pattern"),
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
  failure_hook(FatalStop(StopKind::composed, "input line is not UTF-8",
                         SourcePlace::here()));
  EXPECT_EQ(capture.finish(), "");
}

TEST(failure_hook, failed_write_raises_a_composed_stop) {
  StdoutCapture capture("/dev/full");
  try {
    failure_hook(fixed("invalid parameter. Type qelt for help"));
  } catch (const FatalStop& stop) {
    capture.finish();
    EXPECT_EQ(stop.kind(), StopKind::composed);
    return;
  }
  capture.finish();
  FAIL() << "no stop raised";
}

}  // namespace
