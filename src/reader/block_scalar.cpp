// Literal and folded block scalars: the header, the content's indentation
// (given or found from the first line with text) and the lines themselves.
#include <algorithm>

#include "reader/chars.h"
#include "reader/parser.h"
#include "reader/scalar_text.h"

namespace qelt::reader {

// Reads "|" or ">" and its indicators, up to and over the line break.
bool Parser::read_block_header(std::int64_t& indicator, Chomping& chomping) {
  indicator = 0;
  chomping = Chomping::clip;
  bool chomp_seen = false;
  ++p_;
  for (int i = 0; i < 2 && p_ < end_; ++i) {
    const char c = *p_;
    if (c >= '1' && c <= '9' && indicator == 0) {
      indicator = c - '0';
    } else if ((c == '-' || c == '+') && !chomp_seen) {
      chomping = c == '-' ? Chomping::strip : Chomping::keep;
      chomp_seen = true;
    } else {
      break;
    }
    ++p_;
  }
  if (p_ < end_ && !chars::is(*p_, chars::blank | chars::line_break)) {
    return fail(Refusal::unknown_block_header_indicator);
  }
  if (!expect_line_end()) return false;
  if (p_ < end_) {
    p_ = chars::after_break(p_, end_);
    new_line(p_);
  }
  return true;
}

// The indentation of the first line with text after p_, n + 1 at least;
// fails when an empty line before it has more spaces than it.
bool Parser::detect_block_indent(std::int64_t n, std::int64_t& indent) {
  std::int64_t widest_empty = 0;
  const char* line = p_;
  for (;;) {
    const char* q = line;
    while (q < end_ && *q == ' ') ++q;
    const auto spaces = static_cast<std::int64_t>(q - line);
    if (q == end_) widest_empty = std::max(widest_empty, spaces);
    if (q == end_ || !chars::is_break(*q)) {
      const bool text =
          q < end_ && !(spaces == 0 && at_document_boundary(line));
      if (text && spaces <= n && *q == '\t') {
        return fail_at(q, Refusal::tab_in_block_scalar_indentation);
      }
      if (text && spaces > n) {
        if (widest_empty > spaces) {
          return fail_at(q, Refusal::empty_line_past_block_text);
        }
        indent = spaces;
      } else {
        // No text: the empty lines, however wide, are all the content.
        indent = std::max(widest_empty, n + 1);
      }
      return true;
    }
    widest_empty = std::max(widest_empty, spaces);
    line = chars::after_break(q, end_);
  }
}

// The lines of a block scalar whose content is indented by indent, up to
// the first line with text indented less.
bool Parser::read_block_lines(std::int64_t indent, BlockScalarText& text) {
  while (p_ < end_) {
    const char* q =
        p_ + std::min<std::size_t>(chars::count_spaces(p_, end_),
                                   static_cast<std::size_t>(indent));
    if (q == end_) {
      // Only spaces and then the end: no line break makes it an empty line.
      p_ = q;
      return true;
    }
    if (chars::is_break(*q)) {
      text.add_empty_line();
      p_ = chars::after_break(q, end_);
      new_line(p_);
      continue;
    }
    if (q - p_ < indent || (indent == 0 && at_document_boundary(p_))) break;
    const char* line_end = chars::printable_end(q, end_);
    if (line_end < end_ && !chars::is_break(*line_end)) {
      return fail_at(line_end, Refusal::forbidden_in_block_scalar);
    }
    const std::string_view content(q, static_cast<std::size_t>(line_end - q));
    p_ = line_end;
    if (line_end == end_) {
      text.add_last_line(content);
      break;
    }
    text.add_line(content);
    p_ = chars::after_break(line_end, end_);
    new_line(p_);
  }
  return true;
}

bool Parser::scan_block_scalar(std::int64_t n) {
  scalar_.mark = mark_at(p_);
  const bool folded = *p_ == '>';
  scalar_.style = folded ? ScalarStyle::folded : ScalarStyle::literal;
  std::int64_t indicator = 0;
  Chomping chomping = Chomping::clip;
  if (!read_block_header(indicator, chomping)) return false;
  std::int64_t indent = 0;
  if (indicator > 0) {
    indent = n + indicator;
  } else if (!detect_block_indent(n, indent)) {
    return false;
  }
  scratch_.clear();
  BlockScalarText text(scratch_, folded);
  if (!read_block_lines(indent, text)) return false;
  text.finish(chomping);
  scalar_.text = scratch_;
  scalar_.text_in_input = false;
  multi_line_ = true;
  return true;
}

}  // namespace qelt::reader
