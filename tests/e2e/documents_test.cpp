// Loading against the built binary where the input is made by code: nesting
// at the reader's limit loads, one level more prints nothing and ends with
// 101, and so does output that would grow far past the input; hostile keys
// and paths cost no more than ordinary ones. The stream-in, documents-out
// cases are golden cases (tests/golden).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/run_qelt.h"
#include "support/hostile_input.h"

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

// Output that grows far beyond the input. Deep nesting indents
// every item by its depth (308 KB of input would print 800 MB), and aliases
// within their allowance copy a deep anchor again and again (15 KB would
// print 280 MB).
std::string deeply_nested_items() {
  std::string items = "1";
  for (int item = 1; item < 100000; ++item) items += ", 1";
  return "metadata:\n  name: web\nv: " + std::string(4000, '[') + items +
         std::string(4000, ']') + "\n";
}

std::string copies_of_a_deep_anchor() {
  std::string deep;
  for (int level = 0; level < 3000; ++level) deep += "{k: ";
  deep += "x" + std::string(3000, '}');
  std::string copies;
  for (int copy = 0; copy < 30; ++copy) copies += copy == 0 ? "*a" : ", *a";
  return "metadata:\n  name: web\na: &a " + deep + "\nb: [" + copies + "]\n";
}

TEST(documents, output_beyond_its_budget_prints_nothing_and_ends_with_101) {
  // The budget: 64 MiB and 64 bytes a byte of input.
  const std::string inputs[] = {deeply_nested_items(),
                                copies_of_a_deep_anchor()};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 200));
    auto options = piped({"web"}, input);
    options.timeout = std::chrono::seconds(20);
    const auto result = run_qelt(options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// Hostile input that once cost the square of its size. Keys
// worked out to crowd one stretch of the unseeded index (50,000 took 3 s)
// print like any keys, in their order; a path of 130,000 segments, once
// looked up to its end in each of a million documents (minutes), stops at
// each root, so the run's timeout only guards against a hang.
TEST(documents, hostile_keys_and_long_paths_cost_no_more_than_others) {
  const std::string flooded = qelt::testing::mapping_of_keys(
      "web", qelt::testing::flooding_keys(50000));
  const auto printed = run_qelt(piped({"web"}, flooded));
  EXPECT_FALSE(printed.timed_out);
  EXPECT_EQ(printed.status, 0);
  // The input is in the printed form already.
  EXPECT_TRUE(printed.out == "---\n" + flooded);

  std::string documents;
  for (int i = 0; i < 1000000; ++i) documents += "---\n";
  documents += "metadata:\n  name: web\n";
  const auto missed = run_qelt(
      piped({"web", std::string(130000, '.')}, documents, {"NO_COLOR=1"}));
  EXPECT_FALSE(missed.timed_out);
  EXPECT_EQ(missed.status, 101);
  EXPECT_NE(missed.out.find("no match found"), std::string::npos);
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
