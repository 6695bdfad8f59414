#include "pipin/boundaries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "base/wide_scan.h"
#include "base/wide_scan32.h"

namespace qelt::pipin {
namespace {

using base::byte_order_mark;

// A line ends at a line feed or a carriage return, as the reader's lines
// do: a lone carriage return is a line break of its own, and "\r\n" is
// taken here as a break and an empty line, which changes no line's kind.
bool is_break(char c) {
  return c == '\n' || c == '\r';
}

bool has_break(std::string_view text) {
  return text.find_first_of("\n\r") != std::string_view::npos;
}

// The first line break at or after from, or npos.
std::size_t find_break(std::string_view text, std::size_t from) {
  const char* start = text.data() + from;
  const std::size_t rest = text.size() - from;
  const auto* feed = static_cast<const char*>(std::memchr(start, '\n', rest));
  const std::size_t before_feed =
      feed == nullptr ? rest : static_cast<std::size_t>(feed - start);
  const auto* cr =
      static_cast<const char*>(std::memchr(start, '\r', before_feed));
  if (cr != nullptr) return from + static_cast<std::size_t>(cr - start);
  if (feed != nullptr) return from + before_feed;
  return std::string_view::npos;
}

bool is_marker(std::string_view line, char dot_or_dash) {
  if (line.size() < 3) return false;
  if (line[0] != dot_or_dash || line[1] != dot_or_dash ||
      line[2] != dot_or_dash) {
    return false;
  }
  if (line.size() == 3) return true;
  const char after = line[3];
  return after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

bool is_dash_or_dot_line(const char* at) {
  return is_break(at[0]) && (at[1] == '-' || at[1] == '.');
}

// The wide searches below find the places where a byte from 0x08 to 0x0F
// (a line break, a tab, a few controls) is followed by one from "(" to "/"
// ("-" and "." among them): each byte XOR 0x08 and the next one XOR "-",
// OR'ed, is below 8 just there. Wider than asked, so every hit is checked,
// and two XORs on what is loaded, which a VEX form takes from memory.

#if defined(QELT_BYTES32)
// The 32 positions from p on, below 8 where a hit may be (lambdas would
// not take the function's target, so these are functions of their own).
[[nodiscard]] QELT_AVX2 inline base::Bytes32 misses32(const char* p) {
  using namespace base;
  return either32(apart32(load32(p), splat32(0x08)),
                  apart32(load32(p + 1), splat32('-')));
}

[[nodiscard]] QELT_AVX2 inline int first_hit32(const char* p) {
  const std::uint32_t hits =
      ~base::marks32(base::at_least32(misses32(p), 0x08));
  return hits == 0 ? -1 : __builtin_ctz(hits);
}

// From at on, 128 bytes a step while 129 are left, then 32 while 33 are:
// true with at moved to the first hit, or false with at moved to where
// fewer are left.
QELT_AVX2 bool find_dash_or_dot_line32(const char* data, std::size_t& at,
                                       std::size_t size) {
  using namespace base;
  const auto misses = misses32;
  const auto first_hit = first_hit32;
  if (size - at > 128) {
    // Step by a pointer, which the loop's one compare then takes.
    const char* block = data + at;
    const char* const last = data + size - 129;
    for (;;) {
      const Bytes32 least =
          least32(least32(misses(block), misses(block + 32)),
                  least32(misses(block + 64), misses(block + 96)));
      if (all_marked32(at_least32(least, 0x08))) {
        block += 128;
        if (block > last) break;
        continue;
      }
      int first = first_hit(block);
      while (first < 0) {
        block += 32;
        first = first_hit(block);
      }
      block += first;
      if (is_dash_or_dot_line(block)) {
        at = static_cast<std::size_t>(block - data);
        return true;
      }
      ++block;  // a tab before "-", say, or a line break before ","
      if (block > last) break;
    }
    at = static_cast<std::size_t>(block - data);
  }
  while (size - at > 32) {
    const int first = first_hit(data + at);
    if (first < 0) {
      at += 32;
      continue;
    }
    at += static_cast<std::size_t>(first);
    if (is_dash_or_dot_line(data + at)) return true;
    ++at;
  }
  return false;
}
#endif

#if defined(QELT_BYTES16)
// Whether a byte of a is below 8.
bool any_below_8(base::Bytes16 a) {
#if defined(__SSE2__)
  return base::marks16(base::at_least16(a, 0x08)) != 0xffff;
#else
  return vminvq_u8(a) < 0x08;
#endif
}
#endif

#if defined(QELT_BYTES16)
// The least of the misses (as in find_dash_or_dot_line16) of the 64
// positions from block on.
base::Bytes16 least_misses64(const char* block, base::Bytes16 eight,
                             base::Bytes16 dash) {
  using namespace base;
#if defined(__SSE2__)
  const auto misses = [&](const char* p) {
    return either16(apart16(load16(p), eight), apart16(load16(p + 1), dash));
  };
  return least16(least16(misses(block), misses(block + 16)),
                 least16(misses(block + 32), misses(block + 48)));
#else
  // NEON loads four registers at once.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block);
  const uint8x16x4_t here = vld1q_u8_x4(bytes);
  const uint8x16x4_t next = vld1q_u8_x4(bytes + 1);
  const auto misses = [&](int i) {
    return either16(apart16(here.val[i], eight), apart16(next.val[i], dash));
  };
  return least16(least16(misses(0), misses(1)), least16(misses(2), misses(3)));
#endif
}

// From at on, 64 bytes a step while 65 are left, then 16 while 17 are: as
// find_dash_or_dot_line32. Apart from its caller, which the 32-byte form
// would otherwise pay for at each hit.
[[gnu::noinline]] bool find_dash_or_dot_line16(const char* data,
                                               std::size_t& at,
                                               std::size_t size) {
  using namespace base;
  const Bytes16 eight = splat16(0x08);
  const Bytes16 dash = splat16('-');
  const Bytes16 zero = splat16(0);
  // The 16 positions from p on, below 8 where a hit may be.
  const auto misses = [&](const char* p) {
    return either16(apart16(load16(p), eight), apart16(load16(p + 1), dash));
  };
  const auto first_hit = [&](const char* p) {
    return first_marked16(equal16(excess16(misses(p), 0x07), zero));
  };
  if (size - at > 64) {
    // Step by a pointer, which the loop's one compare then takes.
    const char* block = data + at;
    const char* const last = data + size - 65;
    for (;;) {
      if (!any_below_8(least_misses64(block, eight, dash))) {
        block += 64;
        if (block > last) break;
        continue;
      }
      // The block's first hit, its 16 bytes found by testing them again.
      int first = first_hit(block);
      while (first < 0) {
        block += 16;
        first = first_hit(block);
      }
      block += first;
      if (is_dash_or_dot_line(block)) {
        at = static_cast<std::size_t>(block - data);
        return true;
      }
      ++block;  // a tab before "-", say, or a line break before ","
      if (block > last) break;
    }
    at = static_cast<std::size_t>(block - data);
  }
  while (size - at > 16) {
    const int first = first_hit(data + at);
    if (first < 0) {
      at += 16;
      continue;
    }
    at += static_cast<std::size_t>(first);
    if (is_dash_or_dot_line(data + at)) return true;
    ++at;
  }
  return false;
}
#endif

// The first position at or after from where a line break is followed by
// "-" or ".", or npos; the byte after the last one of text is not looked at.
std::size_t find_dash_or_dot_line(std::string_view text, std::size_t from) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t at = from;
#if defined(QELT_BYTES32)
  if (size - at >= static_cast<std::size_t>(base::wide_floor_32())) {
    if (find_dash_or_dot_line32(data, at, size)) return at;
  }
#endif
#if defined(QELT_BYTES16)
  if (size - at >= static_cast<std::size_t>(base::wide_floor_16())) {
    if (find_dash_or_dot_line16(data, at, size)) return at;
  }
#endif
  for (; at + 1 < size; ++at) {
    if (is_dash_or_dot_line(data + at)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<BoundaryScanner::LineKind> BoundaryScanner::classify(
    std::string_view text, bool at_end) {
  std::string_view line = text.substr(line_start_);
  // A mark, or the start of one: wait for the rest.
  if (!line.empty() && line[0] == byte_order_mark[0] &&
      line.size() < byte_order_mark.size() && !at_end) {
    return std::nullopt;
  }
  if (line.starts_with(byte_order_mark)) {
    line.remove_prefix(byte_order_mark.size());
    // At the stream's start a mark is what it always is; later, the reader
    // of the whole stream decides, so nothing is cut near it.
    if (!(stream_start_ && line_start_ == 0)) held_ = true;
  }
  if (!line.empty() && (line[0] == '-' || line[0] == '.')) {
    // Four bytes tell a marker, or a line that ends sooner, or the end.
    if (line.size() < 4 && !at_end && !has_break(line)) {
      return std::nullopt;
    }
    if (is_marker(line.substr(0, 4), '-')) return LineKind::marker_start;
    if (is_marker(line.substr(0, 4), '.')) return LineKind::marker_end;
    return LineKind::other;
  }
  if (!line.empty() && line[0] == '%') return LineKind::directive;
  // Blank so far: looked at once, however long the line.
  const std::size_t offset = text.size() - line.size();
  std::size_t at = std::max(blank_to_, offset);
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ' ' || c == '\t') continue;
    return c == '#' || is_break(c) ? LineKind::blank : LineKind::other;
  }
  blank_to_ = at;
  if (at_end) return LineKind::blank;
  return std::nullopt;
}

void BoundaryScanner::cut_at(std::size_t position) {
  if (held_) {
    held_ = false;
    return;
  }
  if (position > last_cut_) last_cut_ = position;
}

void BoundaryScanner::take_kind(LineKind kind) {
  switch (kind) {
    case LineKind::marker_start:
      cut_at(directives_ != npos_ ? directives_ : line_start_);
      between_ = false;
      directives_ = npos_;
      break;
    case LineKind::marker_end:
      directives_ = npos_;
      break;
    case LineKind::directive:
      if (directives_ == npos_) directives_ = line_start_;
      break;
    case LineKind::blank:
      break;
    case LineKind::other:
      between_ = false;
      directives_ = npos_;
      break;
  }
}

void BoundaryScanner::scan_between(std::string_view text, bool at_end) {
  if (!kind_known_) {
    const std::optional<LineKind> kind = classify(text, at_end);
    if (!kind) {
      next_ = text.size();
      return;
    }
    kind_known_ = true;
    next_ = line_start_;
    take_kind(*kind);
    // The hunt inside a document starts at a line break: this line's own,
    // found from its start.
    if (!between_) return;
  }
  const std::size_t line_end = find_break(text, next_);
  if (line_end == std::string_view::npos) {
    next_ = text.size();
    return;
  }
  line_start_ = line_end + 1;
  next_ = line_start_;
  kind_known_ = false;
  blank_to_ = 0;
}

void BoundaryScanner::scan_inside(std::string_view text, bool at_end,
                                  std::size_t enough) {
  const std::size_t size = text.size();
  // From one line to the next that begins with "-" or ".": the hunt goes
  // on here past text and start markers, until enough is cut.
  while (next_ < size && last_cut_ < enough) {
    const std::size_t feed = find_dash_or_dot_line(text, next_);
    if (feed == std::string_view::npos) {
      // The last byte may be a line break whose next line has not come.
      next_ = size - 1;
      return;
    }
    const std::size_t start = feed + 1;
    // The marker test needs four bytes, or a line that ends sooner, or the
    // end of input after three.
    const std::string_view rest = text.substr(start, 4);
    if (rest.size() < 4 && !at_end && !has_break(rest)) {
      next_ = feed;
      return;
    }
    next_ = start;
    if (is_marker(rest, '-')) {
      cut_at(start);
    } else if (is_marker(rest, '.')) {
      between_ = true;
      line_start_ = start;
      kind_known_ = false;
      blank_to_ = 0;
      return;
    }
  }
}

void BoundaryScanner::scan(std::string_view text, bool at_end,
                           std::size_t enough) {
  for (;;) {
    if (last_cut_ >= enough) return;
    const std::size_t before = next_;
    const bool was_between = between_;
    const bool was_known = kind_known_;
    if (next_ >= text.size() &&
        !(between_ && !kind_known_ && at_end && line_start_ < text.size())) {
      return;
    }
    if (between_) {
      scan_between(text, at_end);
    } else {
      scan_inside(text, at_end, enough);
    }
    // Stop once a step made no headway: it waits for more text.
    if (next_ == before && between_ == was_between &&
        kind_known_ == was_known) {
      return;
    }
  }
}

// How far back from text's end the lines are read: the last two start
// markers of a stream of small documents are within it, and a larger
// document is passed over by the forward search, which is wide.
constexpr std::size_t most_read_back = std::size_t{16} << 10;

// Where the latest cut of text is, read back from its end: the start of
// its last "---" line, where every line after it that could change that is
// yet to come, and the lines before it, back to where the forward search
// stands, hold no "..." line; 0 where the lines read back do not tell.
// A "---" line puts the search inside a document, where any mark it was
// held back by goes, so a cut is made at the next one; before the first
// "---" line read back, the search must already be inside, unheld.
std::size_t BoundaryScanner::last_cut_from_end(std::string_view text,
                                               bool at_end) const {
  const std::size_t size = text.size();
  if (size < 2 || size - 1 <= next_) return 0;
  const std::size_t lowest =
      std::max(next_, size - std::min(size, most_read_back));
  std::size_t cut = 0;
  // Line breaks from the last byte but one back to lowest, each with the
  // line after it.
  for (std::size_t at = size - 1; at-- > lowest;) {
    if ((text[at + 1] != '-' && text[at + 1] != '.') || !is_break(text[at])) {
      continue;
    }
    const std::string_view rest = text.substr(at + 1, 4);
    // A line that may yet turn out a marker comes after the cut, and the
    // forward search takes it when it does.
    if (rest.size() < 4 && !at_end && !has_break(rest)) continue;
    const bool start = is_marker(rest, '-');
    if (!start && !is_marker(rest, '.')) continue;
    if (!start) return 0;  // past an end marker, lines are read one by one
    if (cut != 0) return cut;
    cut = at + 1;
  }
  if (cut == 0 || lowest != next_ || between_ || held_) return 0;
  return cut;
}

void BoundaryScanner::scan_for_last_cut(std::string_view text, bool at_end) {
  if (const std::size_t cut = last_cut_from_end(text, at_end);
      cut > last_cut_) {
    // As the forward search leaves itself just after cutting there.
    last_cut_ = cut;
    next_ = cut;
    between_ = false;
    held_ = false;
    directives_ = npos_;
    kind_known_ = false;
    line_start_ = cut;
    blank_to_ = 0;
  }
  scan(text, at_end);
}

void BoundaryScanner::drop_front(std::size_t bytes) {
  stream_start_ = false;
  last_cut_ = 0;
  next_ -= bytes;
  if (line_start_ >= bytes) {
    line_start_ -= bytes;
  } else {
    line_start_ = 0;
  }
  if (blank_to_ >= bytes) {
    blank_to_ -= bytes;
  } else {
    blank_to_ = 0;
  }
  if (directives_ != npos_) directives_ -= bytes;
}

}  // namespace qelt::pipin
