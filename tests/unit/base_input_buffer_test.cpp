/*
 * Checks a growable byte buffer that keeps zero bytes after its text: growth, reuse after a cut,
 * moves and a refused request. The tests fill it with a pattern that depends on the position
 * alone, so misplaced bytes can be told from the right ones. Writing goes in a fixed order: make
 * room, write at the end, commit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "base/input_buffer.h"

namespace {

using qelt::base::InputBuffer;

// The period of 23 shares no factor with powers of two, so text shifted by such a distance, as a
// block of 1 MiB, does not match.
char pattern_at(std::size_t at) {
  return static_cast<char>('a' + at % 23);
}

// Appends bytes of the pattern in blocks, as the pump does with its reads.
void fill(InputBuffer& buffer, std::size_t bytes, std::size_t block) {
  while (bytes > 0) {
    const std::size_t step = std::min(bytes, block);
    ASSERT_TRUE(buffer.make_room(step));
    ASSERT_GE(buffer.room(), step);
    for (std::size_t i = 0; i < step; ++i) {
      // The end is asked for after room was made, and the size stays the same until the commit, so
      // size plus i is the byte's final position.
      buffer.end()[i] = pattern_at(buffer.size() + i);
    }
    buffer.commit(step);
    bytes -= step;
  }
}

TEST(input_buffer, growing_past_the_first_reservation_keeps_the_text) {
  InputBuffer buffer;
  constexpr std::size_t total = (std::size_t{80} << 20) + 12345;
  fill(buffer, total, std::size_t{1} << 20);
  ASSERT_EQ(buffer.size(), total);
  std::size_t wrong = 0;
  for (std::size_t at = 0; at < total; ++at) {
    if (buffer.data()[at] != pattern_at(at)) ++wrong;
  }
  EXPECT_EQ(wrong, 0U);
  for (std::size_t i = 0; i < InputBuffer::padding; ++i) {
    ASSERT_EQ(buffer.data()[total + i], '\0');
  }
}

TEST(input_buffer, a_reused_buffer_keeps_zero_padding_after_its_text) {
  // Only the padding is zeroed when a buffer is reused, never the earlier
  // text behind it: whatever shorter text follows, the padding must be.
  struct Case {
    const char* name;
    std::size_t kept;      // of the earlier 5000 bytes
    std::size_t appended;  // after them
  };
  const Case cases[] = {
      {"emptied, then a little", 0, 3},
      {"emptied, then nothing", 0, 0},
      {"cut, then less than the padding", 100, 10},
      {"cut, then more than the padding", 100, 1000},
      {"cut to its size", 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputBuffer buffer;
    fill(buffer, 5000, 700);
    buffer.truncate(c.kept);
    // With 0 kept and 3 appended, the bytes from 3 on held letters of the earlier fill and must
    // now read as zero.
    ASSERT_TRUE(buffer.append(std::string(c.appended, '#')));
    ASSERT_EQ(buffer.size(), c.kept + c.appended);
    for (std::size_t i = 0; i < InputBuffer::padding; ++i) {
      ASSERT_EQ(buffer.data()[buffer.size() + i], '\0') << "at " << i;
    }
  }
}

TEST(input_buffer, move_hands_over_the_text_and_leaves_an_empty_buffer) {
  InputBuffer first;
  fill(first, 1000, 300);
  const char* text = first.data();
  InputBuffer second(std::move(first));
  // The same address shows that the memory itself changed hands, with no copy made.
  EXPECT_EQ(second.data(), text);
  EXPECT_EQ(second.size(), 1000U);
  EXPECT_TRUE(first.empty());  // NOLINT: checking the moved-from state
  EXPECT_EQ(first.view(), "");
  first = std::move(second);
  EXPECT_EQ(first.size(), 1000U);
  EXPECT_EQ(first.view()[999], pattern_at(999));
}

TEST(input_buffer, room_beyond_any_address_space_is_refused) {
  InputBuffer buffer;
  fill(buffer, 10, 10);
  EXPECT_FALSE(buffer.make_room(SIZE_MAX / 2));
  // A refused request leaves size and text as they were.
  EXPECT_EQ(buffer.size(), 10U);
  EXPECT_EQ(buffer.view(), "abcdefghij");
}

}  // namespace
