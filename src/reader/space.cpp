// The parser's view of separation: blanks, comments, line breaks,
// indentation, document markers and what may follow a token.
#include "reader/chars.h"
#include "reader/parser.h"

namespace qelt::reader {

void Parser::skip_blanks() {
  while (p_ < end_ && chars::is_blank(*p_)) {
    if (*p_ == '\t') tab_before_ = true;
    ++p_;
  }
}

bool Parser::skip_space_and_comments() {
  bool crossed = false;
  for (;;) {
    skip_blanks();
    if (p_ == end_) return crossed;
    const char c = *p_;
    if (c == '#' && (p_ == line_start_ || chars::is_blank(p_[-1]))) {
      // A character outside the printable set ends the comment, and then
      // stands where a token must: every token's scan refuses it.
      p_ = chars::printable_end(p_, end_);
      continue;
    }
    if (!chars::is_break(c)) return crossed;
    p_ = chars::after_break(p_, end_);
    new_line(p_);
    p_ += chars::count_spaces(p_, end_);
    crossed = true;
    tab_before_ = false;
  }
}

// Whether only blanks precede p_ on its line; a tab among them counts as
// a tab before the token.
bool Parser::first_on_line() {
  for (const char* q = p_; q > line_start_;) {
    --q;
    if (*q == '\t') {
      tab_before_ = true;
    } else if (*q != ' ') {
      return false;
    }
  }
  return true;
}

// As skip_to_token, inside a flow collection: every line that holds more
// than a comment must be indented past the enclosing block collection, and
// a document marker there is an error.
bool Parser::skip_flow_space() {
  for (;;) {
    const bool crossed = skip_to_token();
    if (!crossed || p_ == end_) return true;
    if (p_ == line_start_ && at_document_marker(p_)) {
      return fail(Refusal::marker_in_flow);
    }
    if (line_indent() < flow_min_indent_) {
      return fail(Refusal::flow_line_underindented);
    }
    return true;
  }
}

// After a node that ended inside a line: only blanks and a comment may
// follow it there.
bool Parser::expect_line_end() {
  const char* before = p_;
  skip_blanks();
  if (p_ == end_ || chars::is_break(*p_)) return true;
  if (*p_ == '#' && p_ != before) {
    p_ = chars::printable_end(p_, end_);
    if (p_ < end_ && !chars::is_break(*p_)) {
      return fail(Refusal::forbidden_in_comment);
    }
    return true;
  }
  return fail(Refusal::text_after_node);
}

std::int64_t Parser::line_indent() const {
  return static_cast<std::int64_t>(chars::count_spaces(line_start_, end_));
}

std::int64_t Parser::block_indent() const {
  for (auto frame = stack_.rbegin(); frame != stack_.rend(); ++frame) {
    if (frame->kind == FrameKind::block_sequence ||
        frame->kind == FrameKind::block_mapping) {
      return frame->indent;
    }
  }
  return -1;
}

// Whether a ':' value indicator follows on this line (after blanks); if so,
// leaves p_ on it.
bool Parser::colon_follows(bool flow, bool json_like) {
  const char* q = p_;
  while (q < end_ && chars::is_blank(*q)) ++q;
  if (q == end_ || *q != ':') return false;
  if (!separated(q + 1, flow) && !(flow && json_like)) return false;
  p_ = q;
  return true;
}

// Whether the flow collection opening at p is an implicit key.
bool Parser::flow_key_follows(const char* p) {
  return scout_.is_key(p, line_start_);
}

}  // namespace qelt::reader
