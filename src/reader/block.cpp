// Block collections: where a block node begins and what it is, the entries
// of block sequences and the keys and values of block mappings.
#include "reader/chars.h"
#include "reader/parser.h"

namespace qelt::reader {
namespace {

bool may_start_plain(const char* p, const char* end, bool flow) {
  const char c = *p;
  if (chars::is(c, chars::blank | chars::line_break)) return false;
  // A byte-order mark too, which may only open a document.
  if (chars::outside_printable(p, end)) return false;
  if (!chars::is(c, chars::indicator)) return true;
  if (c != '-' && c != '?' && c != ':') return false;
  // "-", "?" and ":" start a plain scalar when a safe character follows.
  if (p + 1 == end) return false;
  const char next = p[1];
  if (chars::is(next, chars::blank | chars::line_break | chars::forbidden)) {
    return false;
  }
  return !(flow && chars::is(next, chars::flow_indicator));
}

}  // namespace

bool Parser::scan_flow_scalar(std::int64_t min_indent, bool flow) {
  switch (*p_) {
    case '"':
      return scan_double_quoted(min_indent);
    case '\'':
      return scan_single_quoted(min_indent);
    default:
      break;
  }
  if (!may_start_plain(p_, end_, flow)) {
    return fail(flow ? Refusal::unexpected_in_flow
                     : Refusal::unexpected_character);
  }
  return scan_plain(min_indent, flow);
}

// A block node in the given slot: gathers its properties, possibly over
// several lines, then looks at what follows them.
EventKind Parser::block_node(BlockSlot slot) {
  Properties outer;  // ended their line: they may belong to a collection
  Properties inner;  // on the line where the content begins
  bool new_line = false;
  for (;;) {
    if (skip_to_token() || (inner.empty() && first_on_line())) {
      new_line = true;
      if (!merge(outer, inner)) return EventKind::failed;
      inner = Properties{};
    }
    if (p_ == end_ || (p_ == line_start_ && at_document_boundary(p_))) {
      if (!merge(outer, inner)) return EventKind::failed;
      return deliver_empty(outer, p_);
    }
    if (new_line) {
      const std::int64_t indent = line_indent();
      const bool sequence_here =
          slot.seq_at_n && *p_ == '-' && blank_or_end(p_ + 1) && !tab_before_;
      if (indent < slot.n || (indent == slot.n && !sequence_here)) {
        return deliver_empty(outer, p_);
      }
    }
    if (*p_ != '&' && *p_ != '!') break;
    if (!read_property(inner, false)) return EventKind::failed;
  }
  return block_content(slot, outer, inner, new_line);
}

// What follows a block node's properties: the indicator of a collection,
// a block scalar, a flow collection or a scalar, either of the last two
// perhaps the first key of a mapping.
EventKind Parser::block_content(BlockSlot slot, Properties& outer,
                                Properties& inner, bool new_line) {
  const bool tab = inner.empty() ? tab_before_ : inner.tab_before;
  const BlockStart at{inner.empty() ? p_ : inner.start,
                      (new_line || slot.compact) && !tab,
                      tab ? Refusal::tab_before_block_collection
                          : Refusal::block_collection_not_here};
  const char c = *p_;
  const bool indicator = blank_or_end(p_ + 1);
  if ((c == '-' || c == '?') && indicator) {
    if (!inner.empty()) {
      return fail_at(inner.start,
                     Refusal::block_collection_properties_off_line);
    }
    if (!at.may_open) return fail(at.refusal);
    return open_collection(
        c == '-' ? FrameKind::block_sequence : FrameKind::block_mapping, outer,
        p_, column_of(p_), collection_);
  }
  if (c == '|' || c == '>') {
    if (!merge(outer, inner) || !scan_block_scalar(slot.n)) {
      return EventKind::failed;
    }
    return deliver_scalar(outer, false);
  }
  if (c == '[' || c == '{') return block_flow_collection(at, outer, inner);
  if (c == ':' && indicator) {
    if (!at.may_open) return fail(at.refusal);
    set_empty_scalar(p_);
    return begin_key(KeyPlace::new_mapping, outer, at.start, EventKind::scalar,
                     inner);
  }
  return block_scalar_or_key(slot, at, outer, inner);
}

EventKind Parser::block_flow_collection(const BlockStart& at, Properties& outer,
                                        const Properties& inner) {
  const bool sequence = *p_ == '[';
  if (at.may_open && flow_key_follows(p_)) {
    return begin_key(
        KeyPlace::new_mapping, outer, at.start,
        sequence ? EventKind::sequence_start : EventKind::mapping_start, inner);
  }
  if (!merge(outer, inner)) return EventKind::failed;
  const EventKind kind = open_collection(
      sequence ? FrameKind::flow_sequence : FrameKind::flow_mapping, outer, p_,
      0, collection_);
  ++p_;
  return kind;
}

EventKind Parser::block_scalar_or_key(BlockSlot slot, const BlockStart& at,
                                      Properties& outer,
                                      const Properties& inner) {
  EventKind found = EventKind::scalar;
  if (*p_ == '*') {
    if (!read_alias(false)) return EventKind::failed;
    found = EventKind::alias;
  } else if (!scan_flow_scalar(slot.n + 1, false)) {
    return EventKind::failed;
  }
  if (colon_follows(false, false)) {
    if (!at.may_open) return fail(Refusal::mapping_not_here);
    if (multi_line_ && found == EventKind::scalar) {
      return fail(Refusal::multi_line_implicit_key);
    }
    if (found == EventKind::alias && !inner.empty()) {
      return fail(Refusal::alias_with_properties);
    }
    return begin_key(KeyPlace::new_mapping, outer, at.start, found, inner);
  }
  if (!merge(outer, inner)) return EventKind::failed;
  if (found == EventKind::alias) {
    if (!outer.empty()) return fail(Refusal::alias_with_properties);
    return deliver_alias(true);
  }
  return deliver_scalar(outer, true);
}

// Past the space before the next entry of the innermost block collection,
// what stops that entry: the collection's end at the end of the input, a
// document marker or a line indented less; misindented as a failure for a
// line indented more (tabs are no indentation). Nothing when the next
// token stands at the collection's column.
std::optional<EventKind> Parser::block_entry_stop(Refusal misindented) {
  const Frame& frame = top();
  skip_to_block_token();
  if (p_ == end_ || (p_ == line_start_ && at_document_boundary(p_))) {
    return close_collection();
  }
  const std::int64_t column = column_of(p_);
  if (column < frame.indent || (tab_before_ && line_indent() < frame.indent)) {
    return close_collection();
  }
  if (column > frame.indent || tab_before_) return fail(misindented);
  return std::nullopt;
}

EventKind Parser::block_sequence_entry() {
  if (const auto ended =
          block_entry_stop(Refusal::sequence_entry_misindented)) {
    return *ended;
  }
  Frame& frame = top();
  if (*p_ != '-' || !blank_or_end(p_ + 1)) return close_collection();
  ++p_;
  frame.phase = Phase::entry_node;
  return block_node(BlockSlot{frame.indent, true, false});
}

EventKind Parser::block_mapping_key() {
  if (const auto ended = block_entry_stop(Refusal::mapping_key_misindented)) {
    return *ended;
  }
  return block_key();
}

// A later key of the innermost block mapping, at the mapping's column.
EventKind Parser::block_key() {
  Frame& frame = top();
  Properties props;
  if (!read_key_properties(props)) return EventKind::failed;
  const char c = *p_;
  const bool indicator = blank_or_end(p_ + 1);
  if (c == '?' && indicator && props.empty()) {
    ++p_;
    frame.phase = Phase::explicit_key_node;
    return block_node(BlockSlot{frame.indent, true, true});
  }
  if (c == ':' && indicator) {
    set_empty_scalar(p_);
    return begin_key(KeyPlace::open_mapping, {}, p_, EventKind::scalar, props);
  }
  if (c == '[' || c == '{') {
    if (!flow_key_follows(p_)) return fail(Refusal::expected_mapping_key);
    return begin_key(
        KeyPlace::open_mapping, {}, p_,
        c == '[' ? EventKind::sequence_start : EventKind::mapping_start, props);
  }
  EventKind found = EventKind::scalar;
  if (c == '*' && props.empty()) {
    if (!read_alias(false)) return EventKind::failed;
    found = EventKind::alias;
  } else if (!scan_flow_scalar(frame.indent + 1, false)) {
    return EventKind::failed;
  }
  if (!colon_follows(false, false)) {
    return fail(Refusal::key_without_colon);
  }
  if (multi_line_ && found == EventKind::scalar) {
    return fail(Refusal::multi_line_implicit_key);
  }
  return begin_key(KeyPlace::open_mapping, {}, p_, found, props);
}

// An implicit key's properties stand on the key's own line.
bool Parser::read_key_properties(Properties& props) {
  while (*p_ == '&' || *p_ == '!') {
    if (!read_property(props, false)) return false;
    skip_blanks();
    if (p_ == end_ || chars::is_break(*p_) || *p_ == '#') {
      return fail(Refusal::key_properties_off_key_line);
    }
  }
  return true;
}

EventKind Parser::block_colon() {
  skip_blanks();
  if (p_ == end_ || *p_ != ':' || !blank_or_end(p_ + 1)) {
    return fail(Refusal::key_without_colon);
  }
  ++p_;
  Frame& frame = top();
  frame.phase = Phase::value_node;
  return block_node(BlockSlot{frame.indent, false, true});
}

// After an explicit key: its value, if a ':' stands at the mapping's column.
EventKind Parser::block_explicit_colon() {
  Frame& frame = top();
  skip_to_block_token();
  frame.phase = Phase::value_node;
  if (p_ != end_ && !(p_ == line_start_ && at_document_boundary(p_)) &&
      column_of(p_) == frame.indent && !tab_before_ && *p_ == ':' &&
      blank_or_end(p_ + 1)) {
    ++p_;
    return block_node(BlockSlot{frame.indent, true, true});
  }
  return deliver_empty({}, p_);
}

}  // namespace qelt::reader
