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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const auto result = run_qelt(piped(c.args, std::string(c.input)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

}  // namespace
