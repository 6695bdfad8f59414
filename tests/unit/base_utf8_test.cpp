#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace {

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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(qelt::base::is_valid_utf8(c.text), c.valid);
  }
}

TEST(valid_utf8_prefix, stops_before_the_first_bad_character) {
  EXPECT_EQ(qelt::base::valid_utf8_prefix("ab\xc3\xa9z\xff tail"), 5U);
  EXPECT_EQ(qelt::base::valid_utf8_prefix("ab\xe2\x80"), 2U);
}

}  // namespace
