// Passing over a block collection without events: the value of a key whose
// reader does not need it, checked line by line as the fast paths would
// read it. Anything the fast paths would not take at a glance leaves the
// input untouched for the events, which read it as before.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "reader/chars.h"
#include "reader/fast_scans.h"
#include "reader/limits.h"
#include "reader/parser.h"

namespace qelt::reader {
namespace {

// Deeper values are read with events; the bound keeps the pass's own stack
// on the machine's stack.
constexpr std::size_t skim_depth = 48;

}  // namespace

// As scan_block_scalar reads them, with less to judge: a header of the
// style and perhaps a chomping indicator alone on its line, then lines
// indented past n of printable text ending in a line feed, none empty. The
// start of the line that ends it, indented less and not empty; nullptr for
// anything else. lines counts the breaks crossed but the last; line_start, the
// start of the last line.
const char* Parser::skim_block_scalar(const char* p, std::int64_t n,
                                      std::uint64_t& lines,
                                      const char*& line_start) const {
  const char* q = p + 1;
  if (q < end_ && (*q == '-' || *q == '+')) ++q;
  if (q == end_ || *q != '\n') return nullptr;
  const char* line = q + 1;
  const auto indent =
      static_cast<std::int64_t>(fast::leading_spaces(line, end_));
  if (indent <= n) return nullptr;
  std::uint64_t crossed = 0;
  const char* last = line;
  for (;;) {
    const auto spaces =
        static_cast<std::int64_t>(fast::leading_spaces(line, end_));
    const char* text = line + spaces;
    if (text == end_ || chars::is(*text, chars::blank | chars::line_break)) {
      return nullptr;
    }
    if (spaces < indent) break;
    const char* c = chars::printable_end(line + indent, end_);
    if (c == end_ || *c != '\n') return nullptr;
    ++crossed;
    last = line;
    line = c + 1;
  }
  lines += crossed;
  line_start = last;
  return line;
}

// The lines are taken just as fast_nested_collection, fast_key, fast_value
// and fast_entry take them, one after another (but that a plain value's
// next line is looked at once: where fast_value_end would decline for it,
// the next step declines too); the only steps of the
// general path met on the way are the ends of collections at a line
// indented less than the innermost one, which end it whatever the line
// holds. The state left behind is the one those steps leave.
std::optional<std::uint64_t> Parser::skim_value() {
  struct Open {
    bool mapping;
    std::int64_t indent;
  };
  std::array<Open, skim_depth> open;
  std::size_t depth = 0;
  std::uint64_t nodes = 0;
  std::uint64_t lines = 0;
  const char* line_start = line_start_;
  const char* p = p_;
  bool at_colon = true;        // after a key: its ':' at p
  bool after_close = false;    // p at the text of the line that closed one
  bool general_close = false;  // a step of the general path was taken
  bool block_last = false;     // the last scalar was a block scalar
  std::int64_t key_indent = top().indent;

  const auto move_to = [&](const char* line) {
    if (line != line_start) {
      ++lines;
      line_start = line;
    }
  };
  const auto room = [&] {
    return depth < open.size() && stack_.size() + depth < max_nesting_depth;
  };

  for (;;) {
    if (at_colon) {
      // ": value" ending its line, else "key:" ending it and the collection
      // on the next line.
      if (end_ - p >= 3 && p[1] == ' ') {
        ScalarStyle style = ScalarStyle::plain;
        if (const char* value_end = fast_line_value_end(p + 2, style)) {
          ++nodes;
          p = value_end;
          at_colon = false;
          block_last = false;
          continue;
        }
        if (p[2] == '|' || p[2] == '>') {
          if (const char* after =
                  skim_block_scalar(p + 2, key_indent, lines, line_start)) {
            // Its last line's break, as if a scalar ended there.
            ++nodes;
            p = after - 1;
            at_colon = false;
            block_last = true;
            general_close = true;
            continue;
          }
        }
      }
      if (end_ - p < 4 || p[1] != '\n' || !room()) return std::nullopt;
      const char* line = p + 2;
      const char* text = line + fast::leading_spaces(line, end_);
      const auto column = static_cast<std::int64_t>(text - line);
      if (end_ - text >= 2 && text[0] == '-' &&
          (text[1] == ' ' || text[1] == '\n') && column >= key_indent) {
        open[depth++] = Open{false, column};
        ++nodes;
        move_to(line);
        p = text;
        at_colon = false;
        after_close = false;
        continue;
      }
      if (column <= key_indent) return std::nullopt;
      const char* key_end = fast_key_end(text);
      if (key_end == nullptr) return std::nullopt;
      open[depth++] = Open{true, column};
      nodes += 2;
      block_last = false;
      move_to(line);
      p = key_end;
      key_indent = column;
      continue;
    }
    const Open& top_open = open[depth - 1];
    const std::int64_t indent = top_open.indent;
    // The next line at the innermost collection's column, or its end.
    const char* line = nullptr;
    bool ends = false;
    if (p < end_ && *p == '\n') {
      line = p + 1;
      const auto spaces =
          static_cast<std::int64_t>(fast::leading_spaces(line, end_));
      if (spaces < indent) {
        const char* text = line + spaces;
        ends = text == end_ ||
               (!chars::is(*text, chars::blank | chars::line_break) &&
                *text != '#');
        if (!ends) return std::nullopt;
      }
    } else {
      const auto column = static_cast<std::int64_t>(p - line_start);
      if (after_close && (p == end_ || column < indent)) {
        // Where the fast paths decline, the general path ends this one too.
        general_close = true;
        ends = true;
      } else if (column != indent) {
        return std::nullopt;
      }
      line = line_start;
    }
    if (!ends && !top_open.mapping) {
      const char* dash = line + indent;
      if (end_ - dash < 3) return std::nullopt;
      if (dash[0] != '-' || dash[1] != ' ') {
        if (chars::is(dash[0], chars::blank | chars::line_break) ||
            dash[0] == '#' || dash[0] == '-') {
          return std::nullopt;
        }
        ends = true;
      }
    }
    if (ends) {
      move_to(line);
      p = line + fast::leading_spaces(line, end_);
      after_close = true;
      if (--depth == 0) break;
      continue;
    }
    after_close = false;
    if (top_open.mapping) {
      const char* key_end = fast_key_end(line + indent);
      if (key_end == nullptr) return std::nullopt;
      move_to(line);
      ++nodes;
      block_last = false;
      p = key_end;
      key_indent = indent;
      at_colon = true;
      continue;
    }
    const char* entry = line + indent + 2;
    if (const char* key_end = fast_key_end(entry)) {
      if (!room()) return std::nullopt;
      move_to(line);
      open[depth++] = Open{true, indent + 2};
      nodes += 2;
      block_last = false;
      p = key_end;
      key_indent = indent + 2;
      at_colon = true;
      continue;
    }
    ScalarStyle style = ScalarStyle::plain;
    const char* value_end = fast_line_value_end(entry, style);
    if (value_end == nullptr) return std::nullopt;
    move_to(line);
    ++nodes;
    block_last = false;
    p = value_end;
  }
  // As the close of the value leaves it: the key's mapping awaits its next
  // key, and the last node was no flow node.
  line_ += lines;
  line_start_ = line_start;
  p_ = p;
  if (general_close) tab_before_ = false;
  json_like_ = false;
  multi_line_ = block_last;
  top().phase = Phase::key;
  return nodes;
}

}  // namespace qelt::reader
