#include "pipin/boundaries.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelt::pipin {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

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

// The first position at or after from where a line feed is followed by "-"
// or ".", or npos; the byte after the last one of text is not looked at.
std::size_t find_dash_or_dot_line(std::string_view text, std::size_t from) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i dash = _mm_set1_epi8('-');
  const __m128i dot = _mm_set1_epi8('.');
  while (size - at >= 17 && at < size) {
    const __m128i here =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    const __m128i hit = _mm_and_si128(
        _mm_cmpeq_epi8(here, feed),
        _mm_or_si128(_mm_cmpeq_epi8(next, dash), _mm_cmpeq_epi8(next, dot)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    at += 16;
  }
#endif
  for (; at + 1 < size; ++at) {
    if (data[at] == '\n' && (data[at + 1] == '-' || data[at + 1] == '.')) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

BoundaryScanner::LineKind BoundaryScanner::classify(std::string_view line) {
  if (is_marker(line, '-')) return LineKind::marker_start;
  if (is_marker(line, '.')) return LineKind::marker_end;
  if (!line.empty() && line[0] == '%') return LineKind::directive;
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') continue;
    return c == '#' || c == '\n' ? LineKind::blank : LineKind::other;
  }
  return LineKind::blank;
}

void BoundaryScanner::cut_at(std::size_t position) {
  if (held_) {
    held_ = false;
    return;
  }
  if (position > last_cut_) last_cut_ = position;
}

// One whole line, text[start, end) with its line feed, where a document
// may begin.
void BoundaryScanner::take_line(std::string_view text, std::size_t start,
                                std::size_t end) {
  std::string_view line = text.substr(start, end - start);
  if (line.starts_with(byte_order_mark)) {
    line.remove_prefix(byte_order_mark.size());
    // At the stream's start a mark is what it always is; later, the reader
    // of the whole stream decides, so nothing is cut near it.
    if (!(stream_start_ && start == 0)) held_ = true;
  }
  switch (classify(line)) {
    case LineKind::marker_start:
      cut_at(directives_ != npos_ ? directives_ : start);
      between_ = false;
      directives_ = npos_;
      break;
    case LineKind::marker_end:
      directives_ = npos_;
      break;
    case LineKind::directive:
      if (directives_ == npos_) directives_ = start;
      break;
    case LineKind::blank:
      break;
    case LineKind::other:
      between_ = false;
      directives_ = npos_;
      break;
  }
}

void BoundaryScanner::scan_lines(std::string_view text, bool at_end) {
  const std::size_t size = text.size();
  while (next_ < size) {
    if (between_) {
      // Line by line: next_ is where a line begins.
      const void* feed = std::memchr(text.data() + next_, '\n', size - next_);
      if (feed == nullptr && !at_end) return;
      const std::size_t end =
          feed == nullptr ? size
                          : static_cast<std::size_t>(
                                static_cast<const char*>(feed) - text.data()) +
                                1;
      const std::size_t start = next_;
      next_ = end;
      take_line(text, start, end);
      // The hunt below starts at a line feed: this line's own.
      if (!between_) next_ = end - 1;
      continue;
    }
    // Inside a document only marker lines matter: next_ is where the hunt
    // for a line feed before "-" or "." goes on.
    const std::size_t feed = find_dash_or_dot_line(text, next_);
    if (feed == std::string_view::npos) {
      // The last byte may be a line feed whose next line has not come.
      next_ = size - 1;
      return;
    }
    const std::size_t start = feed + 1;
    // The marker test needs four bytes, or the end of input after three.
    if (size - start < 4 && !at_end) {
      const void* line_end =
          std::memchr(text.data() + start, '\n', size - start);
      if (line_end == nullptr) {
        next_ = feed;
        return;
      }
    }
    const std::string_view rest = text.substr(start, 4);
    if (is_marker(rest, '-')) {
      cut_at(start);
      next_ = start;
    } else if (is_marker(rest, '.')) {
      between_ = true;
      directives_ = npos_;
      next_ = start;
    } else {
      next_ = start;
    }
  }
}

void BoundaryScanner::scan(std::string_view text, bool at_end) {
  scan_lines(text, at_end);
}

void BoundaryScanner::drop_front(std::size_t bytes) {
  stream_start_ = false;
  last_cut_ = 0;
  next_ -= bytes;
  if (directives_ != npos_) directives_ -= bytes;
}

}  // namespace qelt::pipin
