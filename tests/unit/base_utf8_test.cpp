#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "base/wide_scan.h"
#include "support/each_wide_width.h"

namespace {

using qelt::testing::for_each_width;

struct Utf8Case {
  std::string_view text;
  bool valid;
};

TEST(is_valid_utf8, accepts_well_formed_and_rejects_the_rest) {
  using namespace std::string_view_literals;
  constexpr Utf8Case cases[] = {
      {""sv, true},
      {"plain ascii text, long enough for the wide path"sv, true},
      {"\xc3\xa9"sv, true},           // é
      {"\xe2\x80\x95"sv, true},       // ―
      {"\xf0\x9f\x98\x80"sv, true},   // U+1F600
      {"\xf4\x8f\xbf\xbf"sv, true},   // U+10FFFF
      {"\x00"sv, true},               // NUL is a character
      {"\x80"sv, false},              // stray continuation
      {"\xc0\xaf"sv, false},          // overlong
      {"\xc1\xbf"sv, false},          // overlong
      {"\xe0\x80\xaf"sv, false},      // overlong
      {"\xed\xa0\x80"sv, false},      // surrogate
      {"\xf4\x90\x80\x80"sv, false},  // above U+10FFFF
      {"\xf5\x80\x80\x80"sv, false},
      {"\xc3"sv, false},                      // cut at the end
      {"0123456789abcdef\xe2\x80"sv, false},  // cut after the wide path
      {"0123456789abcdef0123\xff"sv, false},
  };
  for_each_width([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text));
      EXPECT_EQ(qelt::base::is_valid_utf8(c.text), c.valid);
    }
  });
}

TEST(valid_utf8_prefix, stops_before_the_first_bad_character) {
  EXPECT_EQ(qelt::base::valid_utf8_prefix("ab\xc3\xa9z\xff tail"), 5U);
  EXPECT_EQ(qelt::base::valid_utf8_prefix("ab\xe2\x80"), 2U);
}

// The check of a copy in memory of its own size: a read past the end is
// one past the memory, which AddressSanitizer reports.
std::size_t prefix_alone(std::string_view text) {
  const std::vector<char> copy(text.begin(), text.end());
  return qelt::base::valid_utf8_prefix({copy.data(), copy.size()});
}

// ASCII goes 128 or 64 bytes a step, then 32 or 16: a bad byte at any
// place of a block, or of the bytes after the last one, stops the check
// right there.
TEST(valid_utf8_prefix, finds_a_bad_byte_at_every_place_of_a_block) {
  for_each_width([] {
    for (const std::size_t size :
         {15UL, 16UL, 31UL, 32UL, 33UL, 63UL, 64UL, 65UL, 127UL, 128UL, 129UL,
          130UL, 160UL, 257UL}) {
      for (std::size_t at = 0; at < size; ++at) {
        for (const char bad : {'\x80', '\xff', '\xc3'}) {
          SCOPED_TRACE(testing::Message() << size << " bytes, bad at " << at
                                          << ": " << int(bad & 0xff));
          std::string text(size, 'a');
          text[at] = bad;
          // 0xc3 begins a character that 'a' does not go on.
          EXPECT_EQ(prefix_alone(text), at);
        }
      }
    }
  });
}

TEST(valid_utf8_prefix, takes_characters_across_the_edges_of_blocks) {
  const std::string_view characters[] = {"\xc3\xa9", "\xe2\x80\x95",
                                         "\xf0\x9f\x98\x80"};
  for_each_width([&] {
    for (const std::string_view character : characters) {
      for (std::size_t at = 0; at < 140; ++at) {
        SCOPED_TRACE(testing::Message()
                     << character.size() << " bytes at " << at);
        std::string text(at, 'a');
        text += character;
        text += std::string(80, 'b');
        EXPECT_EQ(prefix_alone(text), text.size());
        // A run of them, and one cut short as the input's last bytes.
        std::string run(at, 'a');
        for (int i = 0; i < 30; ++i) run += character;
        EXPECT_EQ(prefix_alone(run), run.size());
        const std::string cut =
            run + std::string(character.substr(0, character.size() - 1));
        EXPECT_EQ(prefix_alone(cut), run.size());
        // Well-formed up to a surrogate after a run and more ASCII.
        run += std::string(140, 'c');
        EXPECT_EQ(prefix_alone(run + "\xed\xa0\x80"), run.size());
      }
    }
  });
}

// A decoder by the definition, for comparison: a code point's bits in its
// shortest form, no surrogate, nothing above U+10FFFF.
std::size_t decoded_prefix(std::string_view text) {
  static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80       ? 1
                               : lead >> 5 == 6  ? 2
                               : lead >> 4 == 14 ? 3
                               : lead >> 3 == 30 ? 4
                                                 : 0;
    if (length == 0 || text.size() - at < length) return at;
    std::uint32_t point = length == 1 ? lead : lead & (0x7fU >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xc0) != 0x80) return at;
      point = point << 6 | (next & 0x3fU);
    }
    if (point < least[length] || (point >= 0xd800 && point <= 0xdfff) ||
        point > 0x10ffff) {
      return at;
    }
    at += length;
  }
  return at;
}

// Texts of ASCII, characters of every length and their edges, and now and
// then a malformed or cut one, in every mix: as the decoder says.
TEST(valid_utf8_prefix, agrees_with_a_decoder_on_mixed_text) {
  const std::string_view good[] = {"a",
                                   "plain ascii ",
                                   "\n",
                                   "\xc2\x80",
                                   "\xdf\xbf",
                                   "\xc3\xa9",
                                   "\xe0\xa0\x80",
                                   "\xed\x9f\xbf",
                                   "\xee\x80\x80",
                                   "\xef\xbf\xbf",
                                   "\xe6\x97\xa5",
                                   "\xf0\x90\x80\x80",
                                   "\xf4\x8f\xbf\xbf",
                                   "\xf3\xbf\xbf\xbf"};
  const std::string_view bad[] = {"\x80",
                                  "\xbf",
                                  "\xc0\xaf",
                                  "\xc1\xbf",
                                  "\xc2",
                                  "\xc2\x41",
                                  "\xe0\x9f\xbf",
                                  "\xed\xa0\x80",
                                  "\xe1\x80",
                                  "\xe1\x41\x80",
                                  "\xf0\x8f\xbf\xbf",
                                  "\xf4\x90\x80\x80",
                                  "\xf5\x80\x80\x80",
                                  "\xf1\x80\x80",
                                  "\xff",
                                  "\xc3\xa9\xa9"};
  for_each_width([&] {
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
      std::string text;
      const std::size_t pieces = random() % 60;
      const bool spoilt = round % 2 == 1;
      for (std::size_t i = 0; i < pieces; ++i) {
        text += good[random() % std::size(good)];
        if (spoilt && random() % 40 == 0) {
          text += bad[random() % std::size(bad)];
        }
      }
      SCOPED_TRACE(testing::Message() << "round " << round);
      ASSERT_EQ(prefix_alone(text), decoded_prefix(text));
    }
  });
}

}  // namespace
