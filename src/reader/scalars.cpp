// Plain and quoted scalars: finds where each ends and gives its text, a
// view into the input when it is written as it reads, else the scratch text.
#include "reader/chars.h"
#include "reader/parser.h"
#include "reader/scalar_text.h"

namespace qelt::reader {

// Where a scan of plain text stopped: not at a character outside the
// printable set, which no token may hold.
bool Parser::printable_here() {
  if (p_ == end_ || !chars::outside_printable(p_, end_)) return true;
  return fail(Refusal::forbidden_character);
}

void Parser::set_text(const char* start, const char* end) {
  scalar_.text = std::string_view(start, static_cast<std::size_t>(end - start));
  scalar_.text_in_input = true;
}

void Parser::set_scratch_text() {
  scalar_.text = scratch_;
  scalar_.text_in_input = false;
}

// The end of a plain scalar's text on this line, trailing blanks left out.
const char* Parser::plain_line_end(const char* p, bool flow) const {
  for (;;) {
    p = chars::next_plain_stop(p, end_, flow);
    if (p == end_) return p;
    const char c = *p;
    if (static_cast<unsigned char>(c) > 0x7f) {
      if (chars::outside_printable(p, end_)) return p;
      // On past the bytes above DEL that need no closer look.
      do {
        ++p;
      } while (p<end_&& static_cast<unsigned char>(*p)> 0x7f &&
               !chars::is(*p, chars::suspect));
      continue;
    }
    if (c == ':') {
      if (separated(p + 1, flow)) return p;
      ++p;
      continue;
    }
    if (!chars::is_blank(c)) return p;  // a break, a control or a bracket
    const char* after = p;
    while (after < end_ && chars::is_blank(*after)) ++after;
    if (after == end_) return p;
    const char next = *after;
    if (next == '#' || chars::is(next, chars::line_break | chars::forbidden) ||
        (flow && chars::is(next, chars::flow_indicator)) ||
        (next == ':' && separated(after + 1, flow))) {
      return p;
    }
    p = after;
  }
}

// Whether the plain scalar ending at p_ goes on on a later line; if so,
// moves p_ to that line's text and counts the empty lines between.
bool Parser::plain_continues(std::int64_t min_indent, bool flow,
                             std::size_t& empty_lines) {
  const char* q = p_;
  while (q < end_ && chars::is_blank(*q)) ++q;
  if (q == end_ || !chars::is_break(*q)) return false;
  std::size_t breaks = 0;
  const char* line = q;
  for (;;) {
    line = chars::after_break(q, end_);
    ++breaks;
    q = line;
    while (q < end_ && *q == ' ') ++q;
    const auto indent = static_cast<std::int64_t>(q - line);
    while (q < end_ && chars::is_blank(*q)) ++q;
    if (q == end_) return false;
    if (chars::is_break(*q)) continue;
    if (indent < min_indent || *q == '#') return false;
    if (indent == 0 && at_document_boundary(line)) return false;
    if (chars::is(*q, chars::forbidden) ||
        (flow && chars::is(*q, chars::flow_indicator)) ||
        (*q == ':' && separated(q + 1, flow))) {
      return false;
    }
    break;
  }
  // Commit: count the lines crossed.
  for (const char* r = p_; r < line;) {
    if (chars::is_break(*r)) {
      r = chars::after_break(r, end_);
      new_line(r);
    } else {
      ++r;
    }
  }
  empty_lines = breaks - 1;
  p_ = q;
  return true;
}

bool Parser::scan_plain(std::int64_t min_indent, bool flow) {
  const char* start = p_;
  scalar_.mark = mark_at(p_);
  scalar_.style = ScalarStyle::plain;
  multi_line_ = false;
  p_ = plain_line_end(p_, flow);
  if (!printable_here()) return false;
  const char* first_end = p_;
  std::size_t empty_lines = 0;
  if (!plain_continues(min_indent, flow, empty_lines)) {
    set_text(start, p_);
    return true;
  }
  multi_line_ = true;
  scratch_.assign(start, first_end);
  do {
    append_folded_break(scratch_, empty_lines);
    const char* line = p_;
    p_ = plain_line_end(p_, flow);
    if (!printable_here()) return false;
    scratch_.append(line, p_);
  } while (plain_continues(min_indent, flow, empty_lines));
  set_scratch_text();
  return true;
}

// At a line break inside a quoted scalar: folds it with the empty lines
// after it and moves to the next line's text. An escaped break (a '\' at
// the end of the line) keeps the blanks before it and adds no space.
bool Parser::fold_quoted_break(std::int64_t min_indent, std::size_t floor,
                               bool escaped) {
  if (!escaped) trim_trailing_blanks(scratch_, floor);
  std::size_t empty_lines = 0;
  for (;;) {
    p_ = chars::after_break(p_, end_);
    new_line(p_);
    const char* q = p_;
    while (q < end_ && *q == ' ') ++q;
    const auto indent = static_cast<std::int64_t>(q - p_);
    if (indent == 0 && at_document_marker(p_)) {
      return fail(Refusal::marker_in_quoted);
    }
    const char* spaces_end = q;
    while (q < end_ && chars::is_blank(*q)) ++q;
    if (q < end_ && chars::is_break(*q)) {
      // Short of the indentation only spaces may stand on an empty line.
      if (indent < min_indent && q != spaces_end) {
        return fail_at(spaces_end, Refusal::tab_in_quoted_indentation);
      }
      ++empty_lines;
      p_ = q;
      continue;
    }
    if (indent < min_indent && q < end_) {
      return fail(Refusal::quoted_line_underindented);
    }
    p_ = q;
    break;
  }
  if (escaped) {
    scratch_.append(empty_lines, '\n');
  } else {
    append_folded_break(scratch_, empty_lines);
  }
  return true;
}

bool Parser::scan_single_quoted(std::int64_t min_indent) {
  const char* open = p_;
  scalar_.mark = mark_at(p_);
  scalar_.style = ScalarStyle::single_quoted;
  multi_line_ = false;
  const char* start = ++p_;
  p_ = skip_quoted_text(p_, '\'');
  if (p_ < end_ && *p_ == '\'' && !(p_ + 1 < end_ && p_[1] == '\'')) {
    set_text(start, p_);
    ++p_;
    return true;
  }
  scratch_.assign(start, p_);
  for (;;) {
    const char* run = p_;
    p_ = skip_quoted_text(p_, '\'');
    scratch_.append(run, p_);
    if (p_ == end_) {
      return fail_at(open, Refusal::unclosed_quoted);
    }
    if (*p_ == '\'') {
      if (p_ + 1 < end_ && p_[1] == '\'') {
        scratch_.push_back('\'');
        p_ += 2;
        continue;
      }
      ++p_;
      break;
    }
    if (!chars::is_break(*p_)) {
      return fail(Refusal::control_in_quoted);
    }
    multi_line_ = true;
    if (!fold_quoted_break(min_indent, 0, false)) return false;
  }
  set_scratch_text();
  return true;
}

bool Parser::scan_double_quoted(std::int64_t min_indent) {
  const char* open = p_;
  scalar_.mark = mark_at(p_);
  scalar_.style = ScalarStyle::double_quoted;
  multi_line_ = false;
  const char* start = ++p_;
  p_ = skip_quoted_text(p_, '"');
  if (p_ < end_ && *p_ == '"') {
    set_text(start, p_);
    ++p_;
    return true;
  }
  scratch_.assign(start, p_);
  return read_double_quoted(open, min_indent);
}

// The rest of a double-quoted scalar whose text needs the scratch buffer.
bool Parser::read_double_quoted(const char* open, std::int64_t min_indent) {
  std::size_t floor = 0;  // escapes may end in blanks that folding keeps
  for (;;) {
    const char* run = p_;
    p_ = skip_quoted_text(p_, '"');
    scratch_.append(run, p_);
    if (p_ == end_) {
      return fail_at(open, Refusal::unclosed_quoted);
    }
    const char c = *p_;
    if (c == '"') {
      ++p_;
      set_scratch_text();
      return true;
    }
    if (c == '\\') {
      if (!read_escape(min_indent, floor)) return false;
    } else if (chars::is_break(c)) {
      multi_line_ = true;
      if (!fold_quoted_break(min_indent, floor, false)) return false;
    } else {
      return fail(Refusal::control_in_quoted);
    }
    floor = scratch_.size();
  }
}

// At a backslash: an escape, or an escaped line break.
bool Parser::read_escape(std::int64_t min_indent, std::size_t floor) {
  ++p_;
  if (p_ < end_ && chars::is_break(*p_)) {
    multi_line_ = true;
    return fold_quoted_break(min_indent, floor, true);
  }
  if (!append_escape(p_, end_, scratch_)) {
    return fail(Refusal::bad_escape);
  }
  return true;
}

}  // namespace qelt::reader
