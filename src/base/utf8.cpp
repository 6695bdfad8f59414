#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#include "base/wide_scan.h"

namespace qelt::base {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

// Bytes of the character starting at text[at], or 0 when it is malformed.
std::size_t character_length(const unsigned char* text, std::size_t at,
                             std::size_t size) {
  const unsigned char lead = text[at];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (size - at < length) return 0;
  if (text[at + 1] < low || text[at + 1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (text[at + i] < 0x80 || text[at + i] > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    // Runs of ASCII go sixteen bytes at a time, as two words of eight.
    if (size - at >= static_cast<std::size_t>(wide_floor_8()) * 2) {
      do {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        std::memcpy(&first, bytes + at, 8);
        std::memcpy(&second, bytes + at + 8, 8);
        if (((first | second) & high_bits) != 0) break;
        at += 16;
      } while (size - at >= 16);
    }
    if (at >= size) break;
    const std::size_t length = character_length(bytes, at, size);
    if (length == 0) return at;
    at += length;
  }
  return at;
}

bool is_valid_utf8(std::string_view text) {
  return valid_utf8_prefix(text) == text.size();
}

}  // namespace qelt::base
