#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/budgeted_text.h"

namespace {

using qelt::base::BudgetedText;

std::string joined(const std::vector<std::string>& blocks) {
  std::string all;
  for (const std::string& block : blocks) all += block;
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
    EXPECT_EQ(text.size(), c.kept.size());
    EXPECT_EQ(joined(std::move(text).take_blocks()), c.kept);
    EXPECT_EQ(refused, c.refused);
  }
}

// Pieces are copied in place up to the end of the room, which a block
// widens in steps; the budget holds at the end of a block, within one and
// at the end of a step the same.
TEST(budgeted_text, budget_holds_where_the_room_ends) {
  struct Step {
    std::string_view piece;
    bool taken;
  };
  const Step steps[] = {
      {"bc", true}, {"defghijk", true}, {"xy", false},
      {"z", true},  {"", true},         {"q", false},
  };
  // One byte short of the end of the first block, of the first step of
  // the second block and of the second block.
  for (const std::size_t fill_bytes : {4095u, 4096u + 4095u, 4096u + 8191u}) {
    SCOPED_TRACE(fill_bytes);
    const std::string fill(fill_bytes, 'a');
    BudgetedText text(fill.size() + 11);
    ASSERT_TRUE(text.append(fill));
    std::string expected = fill;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.piece);
      EXPECT_EQ(text.append(step.piece), step.taken);
      if (step.taken) expected += step.piece;
      EXPECT_EQ(text.size(), expected.size());
    }
    const std::vector<std::string> blocks = std::move(text).take_blocks();
    EXPECT_EQ(blocks.front().size(), 4096u);
    EXPECT_EQ(joined(blocks), expected);
  }
}

// A padded piece keeps only its first bytes, whether the room took the
// whole of it or only those bytes, and the next piece is written over its
// padding; near the budget too.
TEST(budgeted_text, padded_pieces_keep_only_their_first_bytes) {
  const std::array<char, 8> padded = {'a', 'b', 'c', 'd', 'X', 'X', 'X', 'X'};
  const struct {
    std::uint64_t budget;
    std::string_view kept;
  } cases[] = {
      {1000, "abcdefabcdg"},  // the room takes the whole of the second
      {11, "abcdefabcdg"},    // the second only fits without its padding
      {10, "abcdefabcd"},
      {9, "abcdefg"},  // the second is refused, and leaves room
      {3, "efg"},      // so is the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    BudgetedText text(c.budget);
    std::string kept;
    if (text.append_padded(padded, 4)) kept += "abcd";
    if (text.append("ef")) kept += "ef";
    if (text.append_padded(padded, 4)) kept += "abcd";
    if (text.append("g")) kept += "g";
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(text.size(), c.kept.size());
    EXPECT_EQ(joined(std::move(text).take_blocks()), c.kept);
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
  EXPECT_EQ(text.size(), expected.size());
  const std::vector<std::string> blocks = std::move(text).take_blocks();
  EXPECT_GT(blocks.size(), 3u);
  EXPECT_EQ(joined(blocks), expected);
}

}  // namespace
