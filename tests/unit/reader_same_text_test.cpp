#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "reader/same_text.h"

namespace {

using qelt::reader::same_text;

// Every length the comparison treats apart (bytes one by one, two 4-byte
// words, two 8-byte words, memcmp), with one byte changed at each place:
// the words overlap in the middle, where a wrong offset would miss it.
TEST(same_text, tells_every_changed_byte_at_every_length) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t size = 0; size <= 24; ++size) {
    SCOPED_TRACE(size);
    const std::string a = text.substr(0, size);
    // Copies in their own buffers, so that equal texts are not equal
    // pointers.
    const std::string b = a;
    EXPECT_TRUE(same_text(a, b));
    for (std::size_t at = 0; at < size; ++at) {
      SCOPED_TRACE(at);
      std::string changed = a;
      changed[at] = '.';
      EXPECT_FALSE(same_text(a, changed));
      EXPECT_FALSE(same_text(changed, a));
    }
    EXPECT_FALSE(same_text(a, text.substr(0, size + 1)));
  }
}

TEST(same_text, compares_texts_inside_longer_ones) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  constexpr std::string_view line = "metadata: name: metadata";
  const Case cases[] = {
      {line.substr(0, 8), line.substr(16, 8), true},
      {line.substr(10, 4), "name", true},
      {line.substr(10, 4), "namespace", false},
      {line.substr(0, 0), "", true},
      {line.substr(0, 0), ":", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(same_text(c.a, c.b), c.same);
  }
}

}  // namespace
