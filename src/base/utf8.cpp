#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#include "base/wide_scan.h"

namespace qelt::base {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

// Whether byte is a continuation byte, 10xxxxxx.
bool continues(unsigned char byte) {
  return static_cast<unsigned char>(byte - 0x80) < 0x40;
}

// Bytes of the character starting at text[at], or 0 when it is malformed.
// Each length has its own test, so that a character costs a few compares
// and one lead range decides the rest.
std::size_t character_length(const unsigned char* text, std::size_t at,
                             std::size_t size) {
  const unsigned lead = text[at];
  const std::size_t left = size - at;
  if (lead < 0x80) return 1;
  if (lead - 0xC2 < 0x1E) {  // C2-DF
    return left >= 2 && continues(text[at + 1]) ? 2 : 0;
  }
  if (lead - 0xE0 < 0x10) {  // E0-EF
    if (left < 3) return 0;
    const unsigned second = text[at + 1];
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;   // overlong
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;  // surrogates
    return second >= low && second <= high && continues(text[at + 2]) ? 3 : 0;
  }
  if (lead - 0xF0 < 0x05) {  // F0-F4
    if (left < 4) return 0;
    const unsigned second = text[at + 1];
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;   // overlong
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;  // above U+10FFFF
    return second >= low && second <= high && continues(text[at + 2]) &&
                   continues(text[at + 3])
               ? 4
               : 0;
  }
  return 0;
}

// The first position at or after at that holds a byte from 0x80 up, or
// from which fewer than 16 bytes are left: ASCII goes 64 bytes a step,
// then 16; whatever is left is the caller's, a byte at a time.
std::size_t skip_ascii(const unsigned char* bytes, std::size_t at,
                       std::size_t size) {
#if defined(QELT_BYTES16)
  if (size - at >= static_cast<std::size_t>(wide_floor_64())) {
    const std::size_t end_64 = size - 63;
    do {
      const char* block = reinterpret_cast<const char*>(bytes + at);
      // OR'ed in a chain, not a tree: no load is kept for after the test.
      if (any_marked16(
              either16(either16(either16(load16(block), load16(block + 16)),
                                load16(block + 32)),
                       load16(block + 48)))) {
        // The ASCII before the block's first high byte is skipped as well.
        int first = first_marked16(at_least16(load16(block), '\x80'));
        while (first < 0) {
          at += 16;
          block += 16;
          first = first_marked16(at_least16(load16(block), '\x80'));
        }
        return at + static_cast<std::size_t>(first);
      }
      at += 64;
    } while (at < end_64);
  }
#endif
  // Sixteen bytes a step, as two words of eight.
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
  return at;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    at = skip_ascii(bytes, at, size);
    if (at >= size) break;
    // Characters from 0x80 up come in runs (a word of a script, say): the
    // run goes on here, without a look for ASCII between each two.
    do {
      const std::size_t length = character_length(bytes, at, size);
      if (length == 0) return at;
      at += length;
    } while (at < size && bytes[at] >= 0x80);
  }
  return at;
}

bool is_valid_utf8(std::string_view text) {
  return valid_utf8_prefix(text) == text.size();
}

}  // namespace qelt::base
