#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#include "base/wide_scan.h"
#include "base/wide_scan32.h"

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

#if defined(QELT_BYTES32)
// The first byte of the 32 from p on that is from 0x80 up, or -1.
[[nodiscard]] QELT_AVX2 inline int first_high32(const char* p) {
  const std::uint32_t high = base::marks32(load32(p));
  return high == 0 ? -1 : __builtin_ctz(high);
}

// As skip_ascii, 128 bytes a step while as many are left, then 32: the
// first byte from 0x80 up, or where fewer than 32 are left.
QELT_AVX2 std::size_t skip_ascii32(const unsigned char* bytes, std::size_t at,
                                   std::size_t size) {
  const char* block = reinterpret_cast<const char*>(bytes + at);
  if (size - at >= 128) {
    const char* const last = reinterpret_cast<const char*>(bytes + size - 128);
    do {
      if (any_marked32(
              either32(either32(either32(load32(block), load32(block + 32)),
                                load32(block + 64)),
                       load32(block + 96)))) {
        int first = first_high32(block);
        while (first < 0) {
          block += 32;
          first = first_high32(block);
        }
        return static_cast<std::size_t>(block + first -
                                        reinterpret_cast<const char*>(bytes));
      }
      block += 128;
    } while (block <= last);
  }
  const char* const last = reinterpret_cast<const char*>(bytes + size);
  while (last - block >= 32) {
    const int first = first_high32(block);
    if (first >= 0) {
      return static_cast<std::size_t>(block + first -
                                      reinterpret_cast<const char*>(bytes));
    }
    block += 32;
  }
  return static_cast<std::size_t>(block - reinterpret_cast<const char*>(bytes));
}
#endif

#if defined(QELT_BYTES16)
// The 64 bytes from p on OR'ed, in a chain rather than a tree: no load is
// kept for after the test.
Bytes16 ored64(const char* p) {
#if defined(__SSE2__)
  return either16(either16(either16(load16(p), load16(p + 16)), load16(p + 32)),
                  load16(p + 48));
#else
  // NEON loads four registers at once.
  const uint8x16x4_t bytes =
      vld1q_u8_x4(reinterpret_cast<const std::uint8_t*>(p));
  return either16(either16(either16(bytes.val[0], bytes.val[1]), bytes.val[2]),
                  bytes.val[3]);
#endif
}
#endif

// The first position at or after at that holds a byte from 0x80 up, or
// from which fewer than 16 bytes are left: ASCII goes 128 bytes a step
// (32 at once with AVX2, else 16), then 64 and 16; whatever is left is the
// caller's, a byte at a time.
std::size_t skip_ascii(const unsigned char* bytes, std::size_t at,
                       std::size_t size) {
#if defined(QELT_BYTES32)
  if (size - at >= static_cast<std::size_t>(wide_floor_32())) {
    at = skip_ascii32(bytes, at, size);
    // It stops short of the last 32 bytes only at a byte from 0x80 up.
    if (size - at >= 32) return at;
  }
#endif
#if defined(QELT_BYTES16)
  if (size - at >= static_cast<std::size_t>(wide_floor_64())) {
    // 128 bytes a branch while as many are left, then 64 once.
    bool high = false;
    while (size - at >= 128) {
      const char* block = reinterpret_cast<const char*>(bytes + at);
      if (any_marked16(either16(ored64(block), ored64(block + 64)))) {
        high = true;
        break;
      }
      at += 128;
    }
    if (!high && size - at >= 64) {
      if (any_marked16(ored64(reinterpret_cast<const char*>(bytes + at)))) {
        high = true;
      } else {
        at += 64;
      }
    }
    if (high) {
      // The ASCII before the block's first high byte is skipped as well.
      const char* block = reinterpret_cast<const char*>(bytes + at);
      int first = first_marked16(at_least16(load16(block), '\x80'));
      while (first < 0) {
        at += 16;
        block += 16;
        first = first_marked16(at_least16(load16(block), '\x80'));
      }
      return at + static_cast<std::size_t>(first);
    }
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

#if defined(QELT_BYTES16)
// The 16 bytes from block on, a character's start, checked at once: how
// many of them are whole well-formed characters (16, or fewer when the
// last one goes on past them), -1 when all are ASCII, 0 when something is
// malformed (the byte-wise check then finds where). A continuation byte
// must stand where a lead before it says, and nowhere else; the second
// byte's range after E0, ED, F0 and F4 is tested by the same marks.
int whole_characters16(const char* block) {
  const Bytes16 bytes = load16(block);
  const unsigned high = marks16(at_least16(bytes, '\x80'));
  if (high == 0) return -1;
  const unsigned follows = marks16(within16(bytes, '\x80', '\xbf'));
  const unsigned two = marks16(within16(bytes, '\xc2', '\xdf'));
  const unsigned three = marks16(within16(bytes, '\xe0', '\xef'));
  const unsigned four = marks16(within16(bytes, '\xf0', '\xf4'));
  const unsigned starts = two | three | four;
  if ((high & ~(follows | starts)) != 0) return 0;
  const unsigned expected = starts << 1 | (three | four) << 2 | four << 3;
  if ((expected & 0xffff) != follows) return 0;
  const unsigned from_a0 = marks16(within16(bytes, '\xa0', '\xbf'));
  const unsigned from_90 = marks16(within16(bytes, '\x90', '\xbf'));
  const auto after = [&](char lead) {
    return marks16(equal16(bytes, splat16(lead))) << 1;
  };
  // E0 A0-BF (shortest forms), ED 80-9F (no surrogates), F0 90-BF
  // (shortest forms), F4 80-8F (nothing above U+10FFFF).
  const unsigned wrong = (after('\xe0') & ~from_a0) |
                         (after('\xed') & from_a0) |
                         (after('\xf0') & ~from_90) | (after('\xf4') & from_90);
  if ((wrong & 0xffff) != 0) return 0;
  if ((expected >> 16) == 0) return 16;
  // The last character goes on past the block: the block ends before it,
  // its bytes left for the next step.
  return 31 - __builtin_clz(starts);
}
#endif

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    at = skip_ascii(bytes, at, size);
    if (at >= size) break;
#if defined(QELT_BYTES16)
    // Text of more than ASCII goes 16 bytes a step while it is well-formed,
    // and back to the ASCII skip at 16 of ASCII.
    if (size - at >= static_cast<std::size_t>(wide_floor_16())) {
      int whole = 0;
      while (size - at >= 16 &&
             (whole = whole_characters16(
                  reinterpret_cast<const char*>(bytes + at))) > 0) {
        at += static_cast<std::size_t>(whole);
      }
      if (whole < 0) {
        at += 16;
        continue;
      }
      if (at >= size) break;
    }
#endif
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
