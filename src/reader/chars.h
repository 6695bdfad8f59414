// Byte classes of the YAML grammar as one lookup table, and the scans built
// on them, for the reader's loops. Bytes of multi-byte UTF-8 characters
// count as content, but for the lead bytes of the few characters outside
// YAML's printable set, which a closer look tells apart.
// The scans of 16 and 8 bytes at a time follow base::set_wide_scans.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/hex.h"
#include "base/utf8.h"
#include "base/wide_scan.h"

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
  // 0xC2 and 0xEF, which begin the C1 controls, U+FEFF, U+FFFE and U+FFFF
  // among other, printable characters.
  suspect = 1 << 11,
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
  for (const std::size_t c : {0xc2u, 0xefu}) {
    table[c] |= suspect | plain_stop_block | plain_stop_flow;
  }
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

/// Whether the character at p lies outside YAML's printable set (tab, the
/// line breaks, 0x20-0x7E, NEL, U+00A0-U+D7FF, U+E000-U+FFFD, U+10000 and
/// up) or is a byte-order mark, which may stand only where a stream or a
/// document begins. Quoted scalars take more: see next_quoted_stop.
[[nodiscard]] inline bool outside_printable(const char* p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) return is(*p, forbidden);
  if (end - p < 2) return false;
  const auto second = static_cast<unsigned char>(p[1]);
  if (lead == 0xc2) return second < 0xa0 && second != 0x85;  // C1, not NEL
  if (lead != 0xef || end - p < 3) return false;
  const auto third = static_cast<unsigned char>(p[2]);
  return (second == 0xbb && third == 0xbf) || (second == 0xbf && third >= 0xbe);
}

/// Past the line break at p: "\r\n" counts as one break.
[[nodiscard]] inline const char* after_break(const char* p, const char* end) {
  if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return p + 1;
}

using base::byte_order_mark;

[[nodiscard]] inline bool at_byte_order_mark(const char* p, const char* end) {
  return std::string_view(p, static_cast<std::size_t>(end - p))
      .starts_with(byte_order_mark);
}

#if defined(QELT_BYTES16)
/// Of 16 bytes, those that are DEL or suspect (0xC2, 0xEF).
[[nodiscard]] inline base::Bytes16 del_or_suspect(base::Bytes16 bytes) {
  using namespace base;
  return either16(equal16(bytes, splat16(0x7f)),
                  either16(equal16(bytes, splat16(static_cast<char>(0xc2))),
                           equal16(bytes, splat16(static_cast<char>(0xef)))));
}

/// The first of the 16 bytes at p that stops a scan, or nullptr: those in
/// stops, DEL and the suspect bytes.
[[nodiscard]] inline const char* first_stop(const char* p, base::Bytes16 bytes,
                                            base::Bytes16 stops) {
  const int at =
      base::first_marked16(base::either16(stops, del_or_suspect(bytes)));
  return at < 0 ? nullptr : p + at;
}
#endif

/// The first byte from p on where a plain scalar's scan must look closer
/// (chars::plain_stop_block or _flow), or end. Block context takes 16 bytes
/// at a time where the machine can: there the stops are the bytes up to
/// the space, ':', and DEL and every byte above it, of which the caller
/// passes over those that begin printable characters. Plain text is mostly
/// ASCII, and so costs no more than one test for them all.
[[nodiscard]] inline const char* next_plain_stop(const char* p, const char* end,
                                                 bool flow) {
#if defined(QELT_BYTES16)
  if (!flow) {
    using namespace base;
    const Bytes16 colon = splat16(':');
    if (end - p >= wide_floor_16()) {
      do {
        const Bytes16 bytes = load16(p);
        const Bytes16 stops =
            either16(either16(at_most16(bytes, 0x20), equal16(bytes, colon)),
                     at_least16(bytes, 0x7f));
        const int at = first_marked16(stops);
        if (at >= 0) return p + at;
        p += 16;
      } while (end - p >= 16);
    }
  }
#endif
  const std::uint16_t stop = flow ? plain_stop_flow : plain_stop_block;
  while (p < end && !is(*p, stop)) ++p;
  return p;
}

/// The first byte from p on that is a control character (a tab too), a or
/// b; or end. What a quoted scalar's scan looks at: DEL and every other
/// character from 0x20 up are text there. 16 bytes at a time where the
/// machine can.
[[nodiscard]] inline const char* next_quoted_stop(const char* p,
                                                  const char* end, char a,
                                                  char b) {
#if defined(QELT_BYTES16)
  {
    using namespace base;
    const Bytes16 first = splat16(a);
    const Bytes16 second = splat16(b);
    if (end - p >= wide_floor_16()) {
      do {
        const Bytes16 bytes = load16(p);
        const Bytes16 stops =
            either16(at_most16(bytes, 0x1f),
                     either16(equal16(bytes, first), equal16(bytes, second)));
        const int at = first_marked16(stops);
        if (at >= 0) return p + at;
        p += 16;
      } while (end - p >= 16);
    }
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != a &&
         *p != b) {
    ++p;
  }
  return p;
}

/// The first byte from p on that is a, b, c or d; or end. 16 bytes at a
/// time where the machine can.
[[nodiscard]] inline const char* next_of(const char* p, const char* end, char a,
                                         char b, char c, char d) {
#if defined(QELT_BYTES16)
  {
    using namespace base;
    const Bytes16 first = splat16(a);
    const Bytes16 second = splat16(b);
    const Bytes16 third = splat16(c);
    const Bytes16 fourth = splat16(d);
    if (end - p >= wide_floor_16()) {
      do {
        const Bytes16 bytes = load16(p);
        const Bytes16 stops =
            either16(either16(equal16(bytes, first), equal16(bytes, second)),
                     either16(equal16(bytes, third), equal16(bytes, fourth)));
        const int at = first_marked16(stops);
        if (at >= 0) return p + at;
        p += 16;
      } while (end - p >= 16);
    }
  }
#endif
  while (p < end && *p != a && *p != b && *p != c && *p != d) ++p;
  return p;
}

/// The first byte from p on that is a control character (a tab too), DEL
/// or suspect; or end. 16 bytes at a time where the machine can.
[[nodiscard]] inline const char* next_text_stop(const char* p,
                                                const char* end) {
#if defined(QELT_BYTES16)
  if (end - p >= base::wide_floor_16()) {
    do {
      const base::Bytes16 bytes = base::load16(p);
      if (const char* stop =
              first_stop(p, bytes, base::at_most16(bytes, 0x1f))) {
        return stop;
      }
      p += 16;
    } while (end - p >= 16);
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) >= 0x20 &&
         !is(*p, forbidden | suspect)) {
    ++p;
  }
  return p;
}

/// The end of the printable text from p on, as in a comment or a block
/// scalar's line: the first line break, the first character outside the
/// printable set (see outside_printable), or end.
[[nodiscard]] inline const char* printable_end(const char* p, const char* end) {
  for (;;) {
    p = next_text_stop(p, end);
    if (p == end || is_break(*p)) return p;
    if (*p != '\t' && outside_printable(p, end)) return p;
    ++p;  // a tab, or a suspect byte that begins a printable character
  }
}

/// The end of a run of bytes of the class uri_char or tag_char from p on,
/// each '%' taken with the two hexadecimal digits it must begin; nullptr at
/// a '%' that does not. Stops at '>', which ends a verbatim tag.
[[nodiscard]] inline const char* uri_end(const char* p, const char* end,
                                         std::uint16_t char_class) {
  while (p < end && *p != '>' && is(*p, char_class)) {
    if (*p == '%') {
      if (end - p < 3 || !base::is_hex_digit(p[1]) ||
          !base::is_hex_digit(p[2])) {
        return nullptr;
      }
      p += 3;
    } else {
      ++p;
    }
  }
  return p;
}

/// Whether the n bytes at p are all spaces.
[[nodiscard]] inline bool all_spaces(const char* p, std::size_t n) {
  constexpr std::uint64_t eight_spaces = 0x2020202020202020ull;
  if (static_cast<std::ptrdiff_t>(n) >= base::wide_floor_8()) {
    do {
      std::uint64_t word = 0;
      std::memcpy(&word, p, 8);
      if (word != eight_spaces) return false;
      n -= 8;
      p += 8;
    } while (n >= 8);
  }
  for (; n > 0; --n, ++p) {
    if (*p != ' ') return false;
  }
  return true;
}

/// The number of spaces from p on, eight bytes at a time where it can.
[[nodiscard]] inline std::size_t count_spaces(const char* p, const char* end) {
  const char* start = p;
  constexpr std::uint64_t eight_spaces = 0x2020202020202020ull;
  if (end - p >= base::wide_floor_8()) {
    do {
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
    } while (end - p >= 8);
  }
  while (p < end && *p == ' ') ++p;
  return static_cast<std::size_t>(p - start);
}

}  // namespace qelt::reader::chars
