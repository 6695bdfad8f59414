// The parser's view of separation: blanks, comments, line breaks,
// indentation, document markers and what may follow a token.
#include "yaml/reader_chars.h"
#include "yaml/reader_parser.h"

namespace qelt::yaml {
namespace {

// Implicit keys are at most this many characters long, which also bounds
// the look-ahead for a flow collection that might be one.
constexpr std::size_t max_implicit_key = 1024;

const char* after_break(const char* p, const char* end) {
  if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return p + 1;
}

const char* skip_quoted_on_line(const char* p, const char* end) {
  const char quote = *p++;
  while (p < end && !chars::is_break(*p)) {
    if (*p == quote) {
      if (quote == '\'' && p + 1 < end && p[1] == '\'') {
        p += 2;
        continue;
      }
      return p + 1;
    }
    if (quote == '"' && *p == '\\' && p + 1 < end) ++p;
    ++p;
  }
  return nullptr;
}

}  // namespace

void Parser::new_line(const char* after) {
  ++line_;
  line_start_ = after;
}

void Parser::skip_blanks() {
  while (p_ < end_ && chars::is_blank(*p_)) {
    if (*p_ == '\t') tab_before_ = true;
    ++p_;
  }
}

// Skips blanks, comments and line breaks; true when it crossed a break.
bool Parser::skip_to_token() {
  bool crossed = false;
  tab_before_ = false;
  for (;;) {
    const char* before = p_;
    skip_blanks();
    if (p_ == end_) return crossed;
    const char c = *p_;
    if (c == '#' && (p_ != before || p_ == line_start_)) {
      while (p_ < end_ && !chars::is_break(*p_)) ++p_;
      continue;
    }
    if (!chars::is_break(c)) return crossed;
    p_ = after_break(p_, end_);
    new_line(p_);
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
      fail("a document marker inside a flow collection");
      return false;
    }
    if (line_indent() < flow_min_indent_) {
      fail("a flow collection's line is not indented enough");
      return false;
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
    while (p_ < end_ && !chars::is_break(*p_)) ++p_;
    return true;
  }
  fail("unexpected text after a node");
  return false;
}

bool Parser::at_document_marker(const char* p) const {
  if (end_ - p < 3) return false;
  if (!((p[0] == '-' && p[1] == '-' && p[2] == '-') ||
        (p[0] == '.' && p[1] == '.' && p[2] == '.'))) {
    return false;
  }
  return blank_or_end(p + 3);
}

std::int32_t Parser::line_indent() const {
  const char* p = line_start_;
  while (p < end_ && *p == ' ') ++p;
  return static_cast<std::int32_t>(p - line_start_);
}

std::int32_t Parser::column_of(const char* p) const {
  return static_cast<std::int32_t>(p - line_start_);
}

bool Parser::blank_or_end(const char* p) const {
  return p == end_ || chars::is(*p, chars::blank | chars::line_break);
}

bool Parser::separated(const char* p, bool flow) const {
  if (blank_or_end(p)) return true;
  return flow && chars::is(*p, chars::flow_indicator);
}

std::int32_t Parser::block_indent() const {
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

// Whether the flow collection opening at p closes on the same line and is
// followed by ':', which makes it an implicit key. Skims without parsing:
// it only needs brackets and quotes, and stops after an implicit key's
// greatest length.
bool Parser::flow_key_follows(const char* p) const {
  std::size_t depth = 0;
  bool in_plain = false;  // quotes inside a plain scalar are text
  const char* limit =
      end_ - p > static_cast<std::ptrdiff_t>(max_implicit_key * 4)
          ? p + max_implicit_key * 4
          : end_;
  std::size_t characters = 0;
  while (p < limit && characters <= max_implicit_key) {
    const char c = *p;
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++characters;
    if (chars::is_break(c)) return false;
    if (c == '[' || c == '{') {
      ++depth;
      in_plain = false;
    } else if (c == ']' || c == '}') {
      in_plain = false;
      if (depth == 0 || --depth == 0) {
        ++p;
        while (p < end_ && chars::is_blank(*p)) ++p;
        return p < end_ && *p == ':';
      }
    } else if (c == ',') {
      in_plain = false;
    } else if (chars::is_blank(c)) {
      if (p + 1 < end_ && p[1] == '#') return false;
    } else if ((c == '\'' || c == '"') && !in_plain) {
      p = skip_quoted_on_line(p, end_);
      if (p == nullptr) return false;
      continue;
    } else if ((c == '&' || c == '!' || c == '*') && !in_plain) {
      // Properties and aliases end at a blank or a flow indicator; a
      // verbatim tag may hold brackets.
      if (c == '!' && p + 1 < end_ && p[1] == '<') {
        while (p < limit && *p != '>' && !chars::is_break(*p)) ++p;
        if (p < limit && *p == '>') ++p;
      } else {
        while (p < limit && !separated(p, true)) ++p;
      }
      continue;
    } else if (c == ':' && separated(p + 1, true)) {
      in_plain = false;
    } else if (c == '?' && separated(p + 1, true) && !in_plain) {
      // an explicit key's indicator
    } else {
      in_plain = true;
    }
    ++p;
  }
  return false;
}

}  // namespace qelt::yaml
