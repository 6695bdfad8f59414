// Loading and matching, run against the built binary: which documents a
// search picks; that malformed input, runaway aliases, nesting beyond the
// limit and output that would grow far past the input print nothing and
// end with 101; and that hostile keys and paths cost no more than ordinary
// ones.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/run_qelt.h"
#include "support/hostile_input.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;

struct MatchCase {
  std::vector<std::string> args;
  std::string_view input;
  std::string_view out;  // what is printed; empty: no match
};

TEST(documents, the_search_picks_text_nodes_at_the_path) {
  const MatchCase cases[] = {
      // Default path, with the same text one level too deep and too shallow.
      {{"web"},
       "metadata:\n  name: web\n---\nname: web\n---\nmetadata:\n  x:\n"
       "    name: web\n",
       "---\nmetadata:\n  name: web\n"},
      // Several matches, in input order.
      {{"web"},
       "metadata: {name: web}\nn: 1\n---\nmetadata: {name: db}\n---\n"
       "metadata: {name: web}\nn: 3\n",
       "---\nmetadata:\n  name: web\nn: 1\n---\nmetadata:\n  name: web\nn: "
       "3\n"},
      // Only a text node matches: plain 42 is an integer, '42' a text.
      {{"42", "port"}, "port: 42\n---\nport: '42'\n", "---\nport: \"42\"\n"},
      {{"true", "flag"}, "flag: true\n", ""},
      {{"1.5", "ratio"}, "ratio: 1.5\n", ""},
      {{"", "key"}, "key:\n---\nkey: ''\n", "---\nkey: \"\"\n"},
      // The empty path names the empty key; a trailing dot an empty last key.
      {{"web", ""}, "'': web\n", "---\n\"\": web\n"},
      {{"web", "metadata."},
       "metadata:\n  '': web\n---\nmetadata: web\n",
       "---\nmetadata:\n  \"\": web\n"},
      // A key holding a dot cannot be reached.
      {{"web", "a.b"}, "a.b: web\n", ""},
      {{"web", "a.b"}, "a: {b: web}\n", "---\na:\n  b: web\n"},
      // Roots that are not mappings never match.
      {{"web"}, "- metadata: {name: web}\n---\nweb\n---\n", ""},
      // A repeated key: the later value counts, and the entry moves.
      {{"web"},
       "metadata: {name: db}\nkind: x\nmetadata: {name: web}\n",
       "---\nkind: x\nmetadata:\n  name: web\n"},
      // An alias on the path is a copy of its anchor.
      {{"web"},
       "base: &m {name: web}\nmetadata: *m\n",
       "---\nbase:\n  name: web\nmetadata:\n  name: web\n"},
      // The merge key is only a key.
      {{"web"}, "base: &m {name: web}\nmetadata:\n  <<: *m\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const auto result = run_qelt(piped(c.args, std::string(c.input)));
    if (c.out.empty()) {
      EXPECT_EQ(result.status, 101);
      EXPECT_NE(result.out.find("no match found for specified pattern"),
                std::string::npos)
          << result.out;
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, c.out);
    }
    EXPECT_EQ(result.err, "");
  }
}

TEST(documents, stream_rules_decide_the_documents) {
  const MatchCase cases[] = {
      // Comments and a leading "---" line; "..." before the next "---".
      {{"web"},
       "# rendered\n\n---\nmetadata: {name: web}\n...\n%YAML 1.2\n---\n"
       "metadata: {name: web}\n...\n",
       "---\nmetadata:\n  name: web\n---\nmetadata:\n  name: web\n"},
      // A "---" line alone is a null document.
      {{"web"},
       "---\n---\nmetadata: {name: web}\n---\n",
       "---\nmetadata:\n  name: web\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const auto result = run_qelt(piped(c.args, std::string(c.input)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

std::string nested_sequences(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// A few hundred bytes of aliases to aliases that would expand to 10^9
// nodes.
std::string billion_laughs() {
  std::string text = "metadata: {name: web}\na0: &a0 [lol, lol, lol]\n";
  for (int level = 1; level <= 19; ++level) {
    const std::string previous = "*a" + std::to_string(level - 1);
    text += "a" + std::to_string(level) + ": &a" + std::to_string(level) +
            " [" + previous + ", " + previous + ", " + previous + "]\n";
  }
  return text;
}

// Issue 12: output that grows far beyond the input. Deep nesting indents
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

TEST(documents, faults_anywhere_print_nothing_and_end_with_101) {
  const std::string matching = "metadata:\n  name: web\n";
  const std::string inputs[] = {
      // Malformed after two matching documents.
      matching + "---\n" + matching + "---\nmetadata: [web\n",
      // Content after "..." that is not "---"; "..." before any document.
      matching + "...\n" + matching,
      "...\n" + matching,
      // An alias whose anchor stands only in an earlier document.
      "a: &x 1\n" + matching + "---\nb: *x\n" + matching,
      // Aliases beyond the allowance, and nesting beyond the limit.
      billion_laughs(),
      matching + "deep: " + nested_sequences(10001) + "\n",
      // Output beyond its budget: 64 MiB and 64 bytes a byte of input.
      deeply_nested_items(),
      copies_of_a_deep_anchor(),
  };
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

// Issue 12: hostile input that once cost the square of its size. Keys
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
