#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/budgeted_text.h"

namespace {

using qelt::base::BudgetedText;

std::string joined(const BudgetedText& text) {
  std::string all;
  for (const std::string& block : text.blocks()) all += block;
  return all;
}

TEST(budgeted_text, takes_pieces_up_to_the_budget_and_refuses_the_rest) {
  struct Case {
    std::uint64_t budget;
    std::vector<std::string_view> pieces;
    std::string_view kept;
    std::size_t refused;  // pieces refused
  };
  const Case cases[] = {
      {0, {""}, "", 0},
      {0, {"a"}, "", 1},
      {5, {"ab", "cde"}, "abcde", 0},
      {5, {"ab", "cdef", "c"}, "abc", 1},  // a refused piece leaves room
      {4, {"abcde", "abcd", "x"}, "abcd", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    BudgetedText text(c.budget);
    std::size_t refused = 0;
    for (const std::string_view piece : c.pieces) {
      if (!text.append(piece)) ++refused;
    }
    EXPECT_EQ(joined(text), c.kept);
    EXPECT_EQ(refused, c.refused);
  }
}

TEST(budgeted_text, pieces_across_blocks_keep_every_byte_in_order) {
  std::string expected;
  BudgetedText text(std::uint64_t{1} << 30);
  // Small pieces fill several blocks; one piece spans many of them.
  for (int i = 0; i < 300000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    expected += piece;
    ASSERT_TRUE(text.append(piece));
  }
  std::string large(5'000'000, 'x');
  for (std::size_t i = 0; i < large.size(); i += 4099) large[i] = 'y';
  expected += large;
  ASSERT_TRUE(text.append(large));
  ASSERT_TRUE(text.append("end"));
  expected += "end";
  EXPECT_GT(text.blocks().size(), 3u);
  EXPECT_EQ(joined(text), expected);
}

}  // namespace
