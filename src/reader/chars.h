// Byte classes of the YAML grammar as one lookup table, for the reader's
// scanning loops. Bytes of multi-byte UTF-8 characters count as content.
// QELT_NO_VECTOR (a test build) turns the scans of 16 and 8 bytes at a time
// off, so that the byte-at-a-time loops run the tests.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(QELT_NO_VECTOR)
#include <emmintrin.h>
#endif
#include <cstring>

#if defined(__SSE2__) && !defined(QELT_NO_VECTOR)
#include <emmintrin.h>
#endif

namespace qelt::reader::chars {

enum : std::uint16_t {
  line_break = 1 << 0,      // \n \r
  blank = 1 << 1,           // space, tab
  flow_indicator = 1 << 2,  // , [ ] { }
  indicator = 1 << 3,       // every character that cannot start a plain scalar
  forbidden = 1 << 4,       // control characters YAML does not allow
  word = 1 << 5,            // [0-9A-Za-z-]
  tag_char = 1 << 6,        // a tag shorthand's suffix, '%' escapes included
  uri_char = 1 << 7,        // a verbatim tag
  // Where a plain scalar's fast loop has to stop and look closer.
  plain_stop_block = 1 << 8,
  plain_stop_flow = 1 << 9,
  // What the look-ahead for flow keys must look at; it runs over the rest.
  scout_stop = 1 << 10,
};

constexpr std::array<std::uint16_t, 256> make_table() {
  std::array<std::uint16_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = forbidden;
  table[0x7f] = forbidden;
  table['\t'] = blank;
  table[' '] = blank;
  table['\n'] = line_break;
  table['\r'] = line_break;
  for (const char c : {',', '[', ']', '{', '}'}) {
    table[static_cast<unsigned char>(c)] |= flow_indicator;
  }
  for (const char c : {'-', '?', ':', ',', '[', ']', '{', '}', '#', '&', '*',
                       '!', '|', '>', '\'', '"', '%', '@', '`'}) {
    table[static_cast<unsigned char>(c)] |= indicator;
  }
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] |= word;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] |= word;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] |= word;
  table['-'] |= word;
  for (std::size_t c = 0; c < 256; ++c) {
    if ((table[c] & word) != 0) table[c] |= tag_char | uri_char;
  }
  for (const char c : {'#', ';', '/', '?', ':', '@', '&', '=', '+', '$', '_',
                       '.', '~', '*', '\'', '(', ')', '%'}) {
    table[static_cast<unsigned char>(c)] |= tag_char | uri_char;
  }
  for (const char c : {',', '!', '[', ']'}) {
    table[static_cast<unsigned char>(c)] |= uri_char;
  }
  for (std::size_t c = 0; c < 256; ++c) {
    const std::uint16_t k = table[c];
    if ((k & (line_break | blank | forbidden)) != 0) {
      table[c] |= plain_stop_block | plain_stop_flow;
    }
    if ((k & flow_indicator) != 0) table[c] |= plain_stop_flow;
  }
  table[':'] |= plain_stop_block | plain_stop_flow;
  for (const char c : {'[', ']', '{', '}', ',', ' ', '\t', '\n', '\r', '\'',
                       '"', '&', '*', '!', ':', '?', '\\', '>'}) {
    table[static_cast<unsigned char>(c)] |= scout_stop;
  }
  return table;
}

inline constexpr std::array<std::uint16_t, 256> table = make_table();

[[nodiscard]] inline bool is(char c, std::uint16_t classes) {
  return (table[static_cast<unsigned char>(c)] & classes) != 0;
}

[[nodiscard]] inline bool is_break(char c) {
  return c == '\n' || c == '\r';
}
[[nodiscard]] inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

/// The first byte from p on where a plain scalar's scan must look closer
/// (chars::plain_stop_block or _flow), or end. Block context takes 16 bytes
/// at a time where the machine can: there the stops are exactly the bytes
/// up to the space, ':' and DEL.
[[nodiscard]] inline const char* next_plain_stop(const char* p, const char* end,
                                                 bool flow) {
#if defined(__SSE2__) && !defined(QELT_NO_VECTOR)
  if (!flow) {
    const __m128i top_low = _mm_set1_epi8(0x20);
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i del = _mm_set1_epi8(0x7f);
    while (end - p >= 16) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, top_low), bytes);
      const __m128i stops =
          _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(bytes, colon),
                                         _mm_cmpeq_epi8(bytes, del)));
      const int mask = _mm_movemask_epi8(stops);
      if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
      p += 16;
    }
  }
#endif
  const std::uint16_t stop = flow ? plain_stop_flow : plain_stop_block;
  while (p < end && !is(*p, stop)) ++p;
  return p;
}

/// The first byte from p on that is a control character (a tab too), DEL,
/// a or b; or end. 16 bytes at a time where the machine can.
[[nodiscard]] inline const char* next_control_or(const char* p, const char* end,
                                                 char a, char b) {
#if defined(__SSE2__) && !defined(QELT_NO_VECTOR)
  const __m128i top_control = _mm_set1_epi8(0x1f);
  const __m128i del = _mm_set1_epi8(0x7f);
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control =
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, top_control), bytes);
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, del)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, first),
                                  _mm_cmpeq_epi8(bytes, second)));
    const int mask = _mm_movemask_epi8(stops);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7f &&
         *p != a && *p != b) {
    ++p;
  }
  return p;
}

/// Whether the n bytes at p are all spaces.
[[nodiscard]] inline bool all_spaces(const char* p, std::size_t n) {
#if !defined(QELT_NO_VECTOR)
  constexpr std::uint64_t eight_spaces = 0x2020202020202020ull;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    if (word != eight_spaces) return false;
  }
#endif
  for (; n > 0; --n, ++p) {
    if (*p != ' ') return false;
  }
  return true;
}

/// The number of spaces from p on, eight bytes at a time where it can.
[[nodiscard]] inline std::size_t count_spaces(const char* p, const char* end) {
  const char* start = p;
#if !defined(QELT_NO_VECTOR)
  constexpr std::uint64_t eight_spaces = 0x2020202020202020ull;
  while (end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const std::uint64_t differ = word ^ eight_spaces;
    if (differ != 0) {
      // Little-endian: the lowest set bit is in the first other byte.
      if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(p - start) +
               static_cast<std::size_t>(__builtin_ctzll(differ) / 8);
      }
      break;
    }
    p += 8;
  }
#endif
  while (p < end && *p == ' ') ++p;
  return static_cast<std::size_t>(p - start);
}

}  // namespace qelt::reader::chars
