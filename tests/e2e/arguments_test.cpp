// The argument rules, run against the built binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_qelt.h"
#include "support/read_file.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;
using qelt::testing::RunOptions;
using qelt::testing::StdoutMode;

// A file that cannot be read gives an empty string here, so a test has to rule that out before it
// compares output with the result.
std::string golden_stdout(const std::string& name) {
  return qelt::testing::read_file(std::string(QELT_SOURCE_DIR) +
                                  "/tests/golden/" + name + "/stdout")
      .value_or("");
}

TEST(arguments, argument_that_is_not_utf8_is_a_silent_stop) {
  // The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte character that is cut short
  // here. The second case puts the bad argument after a good one, so checking the first argument
  // alone would not be enough.
  for (const auto& args : {std::vector<std::string>{"\xff"},
                           std::vector<std::string>{"web", "meta\xc3"}}) {
    const auto result = run_qelt(piped(args, "a: 1\n"));
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// A stream with a document that the option word would find as a search
// value, and a limit that a search would stop at: only the help path
// neither reads the input nor looks at the limit.
constexpr const char* option_named_stream =
    "metadata:\n  name: --help\n---\nmetadata:\n  name: -h\n---\n"
    "metadata:\n  name: --version\n";

TEST(arguments, help_option_alone_is_the_bare_help_screen) {
  const std::string plain = golden_stdout("help_plain");
  const std::string colored = golden_stdout("help_color_forced");
  // An empty text would mean an unread golden file, and two equal screens would let the colour
  // cases pass whatever the binary chose.
  ASSERT_FALSE(plain.empty());
  ASSERT_NE(plain, colored);
  struct Case {
    const char* name;
    std::vector<std::string> env;
    StdoutMode stdout_mode;
    // Refers to one of the two strings above, which must outlive the cases.
    const std::string& out;
  };
  // On a pipe only the forcing variable brings colour; on a terminal colour is the default and
  // NO_COLOR takes it away.
  const Case cases[] = {
      {"pipe", {}, StdoutMode::pipe, plain},
      {"colours forced", {"CLICOLOR_FORCE=1"}, StdoutMode::pipe, colored},
      {"terminal", {}, StdoutMode::terminal, colored},
      {"terminal, NO_COLOR", {"NO_COLOR=1"}, StdoutMode::terminal, plain},
  };
  for (const char* option : {"--help", "-h"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(option) + ", " + c.name);
      RunOptions options = piped({option}, option_named_stream, c.env);
      options.env.emplace_back("QELT_LIMIT_ATTEMPT=many");
      options.stdout_mode = c.stdout_mode;
      const auto result = run_qelt(options);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.err, "");
    }
  }
}

// The second environment forces colour and sets a limit that is not a number; the output must stay
// the same single line without escape codes.
TEST(arguments, version_option_alone_prints_the_version) {
  for (const auto& env : {std::vector<std::string>{},
                          std::vector<std::string>{
                              "CLICOLOR_FORCE=1", "QELT_LIMIT_ATTEMPT=many"}}) {
    const auto result =
        run_qelt(piped({"--version"}, option_named_stream, env));
    EXPECT_EQ(result.status, 0);
    // The macro has to be a string literal, as it is joined to its neighbours at compile time.
    EXPECT_EQ(result.out, "qelt " QELT_VERSION "\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(arguments, option_words_beside_another_argument_are_searched_for) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  // The shared stream names its three documents --help, -h and --version, so each of the first
  // three cases must pick a different one. In the last case both documents have the key -h, but
  // only the first holds --version, so it alone is printed.
  const Case cases[] = {
      {{"--help", "metadata.name"},
       option_named_stream,
       "---\nmetadata:\n  name: \"--help\"\n"},
      {{"-h", "metadata.name"},
       option_named_stream,
       "---\nmetadata:\n  name: \"-h\"\n"},
      {{"--version", "metadata.name"},
       option_named_stream,
       "---\nmetadata:\n  name: \"--version\"\n"},
      // As the path, and both at once.
      {{"web", "--help"}, "--help: web\n", "---\n\"--help\": web\n"},
      {{"--version", "-h"},
       "-h: --version\n---\n-h: --help\n",
       "---\n\"-h\": \"--version\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const auto result = run_qelt(piped(c.args, c.input));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(arguments, near_option_words_alone_are_search_values) {
  // These differ from the options in case, dashes, length or an added value, and none equals a
  // name in the stream, so each search ends without a match.
  for (const char* word : {"--HELP", "-help", "--h", "-v", "--version=1"}) {
    SCOPED_TRACE(word);
    const auto result = run_qelt(piped({word}, option_named_stream));
    EXPECT_EQ(result.status, 101);
    // Status 101 is also what the silent stop for bad UTF-8 gives; the message is what shows that
    // a search took place.
    EXPECT_NE(result.out.find("error : no match found for specified pattern"),
              std::string::npos);
  }
}

}  // namespace
