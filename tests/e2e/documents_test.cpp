// Loading against the built binary where the input is made by code: nesting
// at the reader's limit loads, one level more prints nothing and ends with
// 101. The stream-in, documents-out cases are golden cases (tests/golden).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;

std::string nested_sequences(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(documents, nesting_beyond_the_limit_prints_nothing_and_ends_with_101) {
  auto options =
      piped({"web"},
            "metadata:\n  name: web\ndeep: " + nested_sequences(10001) + "\n");
  options.timeout = std::chrono::seconds(20);
  const auto result = run_qelt(options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(documents, nesting_at_the_limit_loads) {
  // The mapping and 9,999 sequences: exactly the most the reader takes.
  const std::string input =
      "deep: " + nested_sequences(9999) + "\nmetadata:\n  name: db\n---\n" +
      "metadata: {name: web, deep: " + nested_sequences(3) + "}\n";
  const auto result = run_qelt(piped({"web"}, input));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "---\nmetadata:\n  name: web\n  deep:\n    - - []\n");
}

}  // namespace
