// The colouring decision, seen through the help screen: CLICOLOR_FORCE,
// NO_COLOR, CLICOLOR and whether standard output is a terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::run_qelt;
using qelt::testing::RunOptions;
using qelt::testing::StdinMode;
using qelt::testing::StdoutMode;

// A file that cannot be opened gives an empty string rather than an error.
std::string golden_stdout(const std::string& name) {
  std::ifstream in(
      std::string(QELT_SOURCE_DIR) + "/tests/golden/" + name + "/stdout",
      std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Row {
  const char* name;
  std::vector<std::string> env;
  bool terminal;
  bool colored;
};

// Runs the binary once per row without arguments and with /dev/null as input, which brings up the
// help screen, and compares it byte for byte with the golden screen the row expects.
void expect_rows(const std::vector<Row>& rows) {
  const std::string colored = golden_stdout("help_color_forced");
  const std::string plain = golden_stdout("help_plain");
  // This also stops the test when neither file could be read, since both texts are then empty.
  ASSERT_NE(colored, plain);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunOptions options;
    options.env = row.env;
    options.stdin_mode = StdinMode::dev_null;
    options.stdout_mode =
        row.terminal ? StdoutMode::terminal : StdoutMode::pipe;
    const auto result = run_qelt(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, row.colored ? colored : plain);
    EXPECT_EQ(result.err, "");
  }
}

// Only the exact value 0 does not force: an empty value, 00 and a 0 after a space all do, even
// over NO_COLOR. With 0 the choice passes on to NO_COLOR and then to the terminal, hence plain on
// a pipe but coloured on a terminal.
TEST(color_decision, force_wins_unless_it_is_the_one_byte_zero) {
  expect_rows({
      {"force 1, pipe", {"CLICOLOR_FORCE=1"}, false, true},
      {"force 1 and NO_COLOR 1",
       {"NO_COLOR=1", "CLICOLOR_FORCE=1"},
       false,
       true},
      {"force empty beats NO_COLOR",
       {"CLICOLOR_FORCE=", "NO_COLOR=1"},
       false,
       true},
      {"force 00", {"CLICOLOR_FORCE=00"}, false, true},
      {"force ' 0'", {"CLICOLOR_FORCE= 0"}, false, true},
      {"force 1 beats CLICOLOR 0",
       {"CLICOLOR=0", "CLICOLOR_FORCE=1"},
       false,
       true},
      {"force 0, pipe", {"CLICOLOR_FORCE=0"}, false, false},
      {"force 0, terminal decides", {"CLICOLOR_FORCE=0"}, true, true},
      {"force 0 and NO_COLOR", {"CLICOLOR_FORCE=0", "NO_COLOR=1"}, true, false},
  });
}

// All rows use a terminal, where colour would otherwise be on; a pipe would give the plain screen
// anyway.
TEST(color_decision, no_color_switches_off_whatever_its_value) {
  expect_rows({
      {"NO_COLOR empty, terminal", {"NO_COLOR="}, true, false},
      {"NO_COLOR 0, terminal", {"NO_COLOR=0"}, true, false},
      {"NO_COLOR 1, terminal", {"NO_COLOR=1"}, true, false},
  });
}

// CLICOLOR can only take colour away: 0 does so on a terminal, while 1 does not bring it to a
// pipe.
TEST(color_decision, terminal_decides_unless_clicolor_is_zero) {
  expect_rows({
      {"nothing set, terminal", {}, true, true},
      {"nothing set, pipe", {}, false, false},
      {"CLICOLOR 0, terminal", {"CLICOLOR=0"}, true, false},
      {"CLICOLOR 00, terminal", {"CLICOLOR=00"}, true, true},
      {"CLICOLOR empty, terminal", {"CLICOLOR="}, true, true},
      {"CLICOLOR 1, pipe", {"CLICOLOR=1"}, false, false},
  });
}

// A dropped value leaves the decision to the next rule. In the second row the force is ignored, so
// NO_COLOR wins even on a terminal; in the last two, nothing valid is left to switch the
// terminal's colour off.
TEST(color_decision, values_that_are_not_utf8_count_as_absent) {
  expect_rows({
      {"force not UTF-8, pipe", {"CLICOLOR_FORCE=\xff"}, false, false},
      {"force not UTF-8 over NO_COLOR",
       {"CLICOLOR_FORCE=1\xc3", "NO_COLOR=1"},
       true,
       false},
      {"NO_COLOR not UTF-8, terminal", {"NO_COLOR=\xed\xa0\x80"}, true, true},
      {"CLICOLOR not UTF-8, terminal", {"CLICOLOR=0\xff"}, true, true},
  });
}

}  // namespace
