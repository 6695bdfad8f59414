// The scans of the fast paths and the skim over one line's key or value,
// inline for the loops of both (fast.cpp, skim.cpp).
#pragma once

#include <bit>
#include <cstddef>

#include "base/wide_scan.h"
#include "reader/chars.h"
#include "reader/parser.h"

namespace qelt::reader {
namespace fast {

// A plain scalar's first byte that needs no second look: printable ASCII
// and no indicator.
[[nodiscard]] inline bool scalar_start(char c) {
  return c > ' ' && c < 0x7f && !chars::is(c, chars::indicator);
}

// The same for a value, which may also begin with '-' and a character of
// its text, as an option does ("--port=80").
[[nodiscard]] inline bool value_start(const char* p, const char* end) {
  if (scalar_start(*p)) return true;
  return *p == '-' && end - p >= 2 && p[1] > ' ' && p[1] < 0x7f;
}

/// chars::count_spaces, with one look at 16 bytes for the indentation of
/// a line, which is mostly shorter.
[[nodiscard]] inline std::size_t leading_spaces(const char* p,
                                                const char* end) {
#if defined(QELT_BYTES16)
  if (end - p >= base::wide_floor_16()) {
    // The first byte that is not a space: one compare for the spaces, the
    // rest by turning their marks over.
    const unsigned others =
        ~base::marks16(base::equal16(base::load16(p), base::splat16(' '))) &
        0xffffu;
    if (others != 0) return static_cast<std::size_t>(std::countr_zero(others));
  }
#endif
  return chars::count_spaces(p, end);
}

}  // namespace fast

// The end of a key written as plain text without blanks and followed by
// ':' and a blank or the line's end; nullptr for any other text.
inline const char* Parser::fast_key_end(const char* key) const {
  if (key >= end_ || !fast::scalar_start(*key)) return nullptr;
  const char* key_end = chars::next_plain_stop(key + 1, end_, false);
  if (key_end == end_ || *key_end != ':' || !blank_or_end(key_end + 1)) {
    return nullptr;
  }
  return key_end;
}

// As fast_value_end, but a plain value's next line is left to the caller.
inline const char* Parser::fast_line_value_end(const char* value,
                                               ScalarStyle& style) const {
  const char c = *value;
  // Most values are plain and begin so; a quote is an indicator.
  if (!fast::scalar_start(c)) {
    if (c == '"' || c == '\'') {
      const char* q = skip_quoted_text(value + 1, c);
      if (q == end_ || *q != c || (c == '\'' && q + 1 < end_ && q[1] == '\'')) {
        return nullptr;
      }
      style =
          c == '"' ? ScalarStyle::double_quoted : ScalarStyle::single_quoted;
      const char* value_end = q + 1;
      return value_end == end_ || *value_end == '\n' ? value_end : nullptr;
    }
    if (!fast::value_start(value, end_)) return nullptr;
  }
  style = ScalarStyle::plain;
  return plain_value_line_end(value);
}

// Where plain_line_end(value, false) ends a block scalar's first line when
// that is the line's break or the end of the input, else nullptr. Printable
// ASCII goes 16 bytes at a time: spaces inside the text need no stop here,
// only what they stand before or after; anything else, and the last bytes
// of the input, go to plain_line_end.
inline const char* Parser::plain_value_line_end(const char* value) const {
#if defined(QELT_BYTES16)
  using namespace base;
  const char* p = value;
  if (end_ - p >= wide_floor_16()) {
    const Bytes16 colon = splat16(':');
    const Bytes16 hash = splat16('#');
    do {
      const Bytes16 bytes = load16(p);
      const Bytes16 stops =
          either16(at_most_or_del16(bytes, 0x1f),
                   either16(equal16(bytes, colon), equal16(bytes, hash)));
      const int at = first_marked16(stops);
      if (at < 0) {
        p += 16;
        continue;
      }
      const char* stop = p + at;
      const char c = *stop;
      if (c == '\n') return stop[-1] == ' ' ? nullptr : stop;
      if (c == ':') {
        if (stop + 1 == end_ ||
            chars::is(stop[1], chars::blank | chars::line_break)) {
          return nullptr;
        }
      } else if (c == '#') {
        if (stop[-1] == ' ') return nullptr;
      } else {
        break;  // a tab, a control or a byte above DEL: look closer
      }
      p = stop + 1;
    } while (end_ - p >= 16);
  }
#endif
  const char* value_end = plain_line_end(value, false);
  if (value_end != end_ && *value_end != '\n') return nullptr;
  return value_end;
}

}  // namespace qelt::reader
