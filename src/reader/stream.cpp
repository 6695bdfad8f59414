// The stream's level: what stands between documents (directives, markers,
// comments), where a document starts and where it ends.
#include <cassert>
#include <cstdint>
#include <cstring>

#include "reader/chars.h"
#include "reader/parser.h"

namespace qelt::reader {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

EventKind Parser::before_document() {
  // Most documents of a stream begin at a "---" line right after the last
  // one, where read_prefix would find nothing before it. Apart, this look
  // needs none of the registers the loop saves.
  if (p_ == line_start_ && at_document_marker(p_) && *p_ == '-') {
    tab_before_ = false;
    const char* marker = p_;
    p_ += 3;
    return start_document(true, mark_at(marker));
  }
  return read_prefix();
}

// What may stand before a document: blank lines, comments, directives,
// "..." lines and byte-order marks, up to where it begins.
EventKind Parser::read_prefix() {
  for (;;) {
    skip_to_token();
    // Each document may begin with a byte-order mark.
    if (p_ == line_start_ && chars::at_byte_order_mark(p_, end_)) {
      p_ += chars::byte_order_mark.size();
      line_start_ = p_;
      continue;
    }
    if (p_ == end_) {
      if (directives_seen_) return fail(Refusal::directives_without_start);
      stream_phase_ = StreamPhase::ended;
      return EventKind::stream_end;
    }
    if (ended_at_mark_ &&
        !(p_ == line_start_ && at_document_marker(p_) && *p_ == '-')) {
      return fail(Refusal::only_start_after_prefix);
    }
    if (p_ == line_start_ && *p_ == '%') {
      if (!read_directive()) return EventKind::failed;
      continue;
    }
    if (p_ == line_start_ && at_document_marker(p_)) {
      if (*p_ == '-') {
        const char* marker = p_;
        p_ += 3;
        return start_document(true, mark_at(marker));
      }
      if (!any_document_) return fail(Refusal::end_before_first_document);
      if (directives_seen_) return fail(Refusal::directives_without_start);
      p_ += 3;
      if (!expect_line_end()) return EventKind::failed;
      continue;
    }
    // Only the first document may begin without "---": any other reaches
    // here after a "..." line.
    if (any_document_) {
      return fail(Refusal::bare_document_after_end);
    }
    if (directives_seen_) return fail(Refusal::directives_without_start);
    return start_document(false, mark_at(p_));
  }
}

EventKind Parser::start_document(bool explicit_start, Mark mark) {
  anchors_.clear();
  doc_start_ = DocumentStart{explicit_start, tag_directives_, mark};
  any_document_ = true;
  directives_seen_ = false;
  ended_at_mark_ = false;
  yaml_directive_seen_ = false;
  stream_phase_ = StreamPhase::root;
  return EventKind::document_start;
}

void Parser::end_root_at_marker() {
  // Each handle is added with its directive.
  assert(tag_directives_.size() >= tag_handles_.size());
  if (*p_ != '-' || !tag_directives_.empty()) return;
  // The marker both ends this document and begins the next. It begins the
  // current line, where the close of the root left the reader.
  assert(p_ == line_start_);
  const Mark mark{static_cast<std::uint64_t>(p_ - begin_), line_, 1};
  doc_end_ = DocumentEnd{false, mark};
  // As start_document, whose flags no directive or prefix could have set
  // since this document began.
  assert(any_document_ && !directives_seen_ && !ended_at_mark_ &&
         !yaml_directive_seen_);
  anchors_.clear();
  doc_start_ = DocumentStart{true, {}, mark};
  stream_phase_ = StreamPhase::start_at_marker;
  pending_ = EventKind::document_end;
}

EventKind Parser::after_root() {
  skip_to_token();
  tag_directives_.clear();
  if (!tag_handles_.empty()) tag_handles_.clear();
  stream_phase_ = StreamPhase::before_document;
  if (p_ == end_) {
    doc_end_ = DocumentEnd{false, mark_at(p_)};
    return EventKind::document_end;
  }
  if (p_ == line_start_ && at_document_boundary(p_)) {
    doc_end_ = DocumentEnd{*p_ == '.', mark_at(p_)};
    // The mark begins the next document's prefix, which before_document
    // reads; a document may begin so, but not a "..." or a directive.
    ended_at_mark_ = *p_ != '-' && *p_ != '.';
    if (*p_ == '.') {
      p_ += 3;
      if (!expect_line_end()) return EventKind::failed;
    }
    return EventKind::document_end;
  }
  return fail(Refusal::text_after_root);
}

// A directive line: %YAML and %TAG are checked for their form only, other
// names are reserved and skipped.
bool Parser::read_directive() {
  const char* name = p_ + 1;
  const char* name_end = name;
  while (name_end < end_ &&
         !chars::is(*name_end,
                    chars::blank | chars::line_break | chars::forbidden)) {
    ++name_end;
  }
  const std::string_view directive(name,
                                   static_cast<std::size_t>(name_end - name));
  directives_seen_ = true;
  if (directive.empty()) {
    return fail(Refusal::directive_without_name);
  }
  p_ = name_end;
  if (directive == "TAG") return read_tag_directive();
  if (directive != "YAML") {
    p_ = chars::printable_end(name, end_);
    if (p_ < end_ && !chars::is_break(*p_)) {
      return fail(Refusal::forbidden_in_directive);
    }
    return true;
  }
  if (yaml_directive_seen_) {
    return fail(Refusal::second_yaml_directive);
  }
  yaml_directive_seen_ = true;
  const char* before = p_;
  skip_blanks();
  const char* version = p_;
  while (p_ < end_ && is_digit(*p_)) ++p_;
  const bool major = p_ > version;
  if (p_ < end_ && *p_ == '.') ++p_;
  const char* minor = p_;
  while (p_ < end_ && is_digit(*p_)) ++p_;
  if (before == version || !major || minor == p_ || minor[-1] != '.' ||
      !blank_or_end(p_)) {
    return fail(Refusal::yaml_directive_without_version);
  }
  return expect_line_end();
}

bool Parser::read_tag_directive() {
  const char* before = p_;
  skip_blanks();
  const char* handle = p_;
  if (p_ == before || p_ == end_ || *p_ != '!') {
    return fail(Refusal::tag_directive_without_handle);
  }
  ++p_;
  while (p_ < end_ && chars::is(*p_, chars::word)) ++p_;
  if (p_ < end_ && *p_ == '!') {
    ++p_;
  } else if (p_ != handle + 1) {
    return fail(Refusal::bad_tag_handle);
  }
  const std::string_view handle_text(handle,
                                     static_cast<std::size_t>(p_ - handle));
  before = p_;
  skip_blanks();
  const char* prefix = p_;
  if (p_ == before || p_ == end_ ||
      !(*p_ == '!' || (chars::is(*p_, chars::tag_char)))) {
    return fail(Refusal::tag_directive_without_prefix);
  }
  p_ = chars::uri_end(*p_ == '!' ? p_ + 1 : p_, end_, chars::uri_char);
  if (p_ == nullptr) {
    p_ = prefix;
    return fail(Refusal::bad_tag_prefix_escape);
  }
  if (!blank_or_end(p_)) {
    return fail(Refusal::bad_tag_prefix_character);
  }
  if (!tag_handles_.insert(handle_text).second) {
    return fail(Refusal::second_tag_directive);
  }
  tag_directives_.push_back(TagDirective{
      handle_text,
      std::string_view(prefix, static_cast<std::size_t>(p_ - prefix))});
  return expect_line_end();
}

}  // namespace qelt::reader
