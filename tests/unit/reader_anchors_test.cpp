#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/anchors.h"

namespace {

using qelt::reader::AnchorNames;

// Steps written as "+name" (an occurrence), "?name=N" (its latest is
// occurrence N), "?name=-" (it never occurred) and "/" (a new document).
void run_steps(AnchorNames& names, std::string_view steps) {
  std::size_t start = 0;
  while (start < steps.size()) {
    std::size_t end = steps.find(' ', start);
    if (end == std::string_view::npos) end = steps.size();
    const std::string_view step = steps.substr(start, end - start);
    start = end + 1;
    SCOPED_TRACE(std::string(step));
    if (step == "/") {
      names.clear();
    } else if (step.front() == '+') {
      names.add(step.substr(1));
    } else {
      const std::size_t equals = step.find('=');
      const std::string_view name = step.substr(1, equals - 1);
      const std::string_view expected = step.substr(equals + 1);
      const std::optional<std::size_t> latest = names.latest(name);
      if (expected == "-") {
        EXPECT_EQ(latest, std::nullopt);
      } else {
        EXPECT_EQ(latest, std::stoul(std::string(expected)));
      }
    }
  }
}

TEST(anchor_names, an_alias_finds_the_latest_occurrence_in_its_document) {
  constexpr std::string_view cases[] = {
      "?a=-",
      "+a ?a=0 ?b=- ?aa=-",
      "+a +b +a ?a=2 ?b=1",
      // Names met after a lookup count as well as those before it.
      "+a ?a=0 +a +b ?a=1 ?b=2 +b ?b=3 ?a=1",
      // Names that share a prefix, or differ in one byte past eight.
      "+abcdefgh +abcdefghi +abcdefghj ?abcdefgh=0 ?abcdefghj=2 ?abcdefgh=0",
      // A new document forgets every name, looked up or not.
      "+a +b ?a=0 / ?a=- ?b=- +b ?b=0 / +c / ?c=-",
  };
  for (const std::string_view steps : cases) {
    SCOPED_TRACE(std::string(steps));
    AnchorNames names;
    run_steps(names, steps);
  }
}

// Enough names to grow the table many times, looked up between additions,
// then a small document after the large one.
TEST(anchor_names, many_names_across_growth_and_documents) {
  constexpr std::size_t count = 50000;
  std::vector<std::string> held;
  held.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    held.push_back("n" + std::to_string(i));
  AnchorNames names;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(names.add(held[i]), i);
    if (i % 997 == 0) {
      ASSERT_EQ(names.latest(held[i / 2]), i / 2);
    }
  }
  // Every name again, so that each latest occurrence moves.
  for (std::size_t i = 0; i < count; ++i) names.add(held[i]);
  for (std::size_t i = 0; i < count; i += 7) {
    ASSERT_EQ(names.latest(held[i]), count + i);
  }
  names.clear();
  EXPECT_FALSE(names.contains(held[0]));
  names.add(held[1]);
  EXPECT_EQ(names.latest(held[1]), 0u);
  EXPECT_FALSE(names.contains(held[2]));
}

}  // namespace
