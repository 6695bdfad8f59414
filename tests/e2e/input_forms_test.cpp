// Input forms that other YAML readers read right, run against the built
// binary (issue 8): what qelt prints for them, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;

struct PrintCase {
  std::vector<std::string> args;
  std::string_view input;
  std::string_view out;
};

TEST(input_forms, are_printed_as_other_readers_read_them) {
  const PrintCase cases[] = {
      // Minified JSON: a value touching its ':' holds brackets as text.
      {{"web"},
       R"({"metadata":{"name":"web"},"items":[{"k":"}: "}]})",
       "---\nmetadata:\n  name: web\nitems:\n  - k: \"}: \"\n"},
      // A block scalar that ends the input without a line break: no line
      // feed, and so it matches its text.
      {{"a"},
       "metadata:\n  name: a\nx: |\n  t",
       "---\nmetadata:\n  name: a\nx: t\n"},
      {{"t", "x"}, "x: >+\n  t", "---\nx: t\n"},
      // A character beyond U+FFFF as JSON escapes it.
      {{"\xf0\x9f\x98\x80"},
       R"({"metadata":{"name":"\uD83D\uDE00"}})",
       "---\nmetadata:\n  name: \xf0\x9f\x98\x80\n"},
      // DEL, C1 controls and U+FEFF inside quotes are text, escaped when
      // printed.
      {{"web"},
       "metadata: {name: web}\nv: \"a\x7f\"\nw: 'b\x7f'\n",
       "---\nmetadata:\n  name: web\nv: \"a\\u007f\"\nw: \"b\\u007f\"\n"},
      {{"web"},
       "metadata: {name: web}\nv: \"\xc2\x80\xef\xbb\xbf\"\n",
       "---\nmetadata:\n  name: web\nv: \"\\u0080\\ufeff\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const auto result = run_qelt(piped(c.args, std::string(c.input)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

// Malformed by YAML 1.2.2 and once accepted: nothing printed, status 101.
TEST(input_forms, malformed_input_prints_nothing) {
  constexpr std::string_view faults[] = {
      "[!{}]",
      "[!\n  : b]",
      "[?[a]]",
      "{?}",
      "'\n\t\n b'",
      "!<%> x",
      // Outside quotes only the printable set (issue 12).
      "a # \x01",
      "a\xc2\x80",
      "|\n  \xef\xbf\xbf",
      "a # \xef\xbb\xbf",
  };
  for (const std::string_view fault : faults) {
    SCOPED_TRACE(std::string(fault));
    const auto result = run_qelt(piped(
        {"web"}, "metadata: {name: web}\nv: " + std::string(fault) + "\n"));
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
