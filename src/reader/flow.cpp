// Flow collections: sequences, mappings and the one-entry mappings that a
// flow sequence may hold ([a: b]).
#include "reader/chars.h"
#include "reader/parser.h"

namespace qelt::reader {

bool Parser::read_flow_properties(Properties& props) {
  if (!skip_flow_space()) return false;
  while (p_ < end_ && (*p_ == '&' || *p_ == '!')) {
    if (!read_property(props, true) || !skip_flow_space()) return false;
  }
  if (p_ == end_) {
    return fail(Refusal::unclosed_flow);
  }
  return true;
}

// A node inside a flow collection, empty when an indicator ends it first.
EventKind Parser::flow_node(Properties props) {
  if (!read_flow_properties(props)) return EventKind::failed;
  const char c = *p_;
  if (c == ',' || c == ']' || c == '}' ||
      (c == ':' && separated(p_ + 1, true))) {
    return deliver_empty(props, p_);
  }
  if (c == '[' || c == '{') {
    const EventKind kind = open_collection(
        c == '[' ? FrameKind::flow_sequence : FrameKind::flow_mapping, props,
        p_, 0, collection_);
    ++p_;
    return kind;
  }
  if (c == '*') {
    if (!props.empty()) return fail(Refusal::alias_with_properties);
    if (!read_alias(true)) return EventKind::failed;
    return deliver_alias(false);
  }
  if (c == '|' || c == '>') {
    return fail(Refusal::block_scalar_in_flow);
  }
  if (!scan_flow_scalar(flow_min_indent_, true)) return EventKind::failed;
  return deliver_scalar(props, false);
}

// Opens a flow collection: ',' before every entry but the first, and the
// closing bracket after any of them.
bool Parser::flow_separator(Frame& frame, char close, bool& closed) {
  closed = false;
  if (!skip_flow_space()) return false;
  if (p_ == end_) {
    return fail(Refusal::unclosed_flow);
  }
  if (*p_ == close) {
    closed = true;
    ++p_;
    return true;
  }
  if (!frame.first) {
    if (*p_ != ',') {
      return fail(close == ']' ? Refusal::expected_comma_or_bracket
                               : Refusal::expected_comma_or_brace);
    }
    ++p_;
    if (!skip_flow_space()) return false;
    if (p_ == end_) {
      return fail(Refusal::unclosed_flow);
    }
    if (*p_ == close) {
      closed = true;
      ++p_;
      return true;
    }
  }
  frame.first = false;
  if (*p_ == ',') {
    return fail(Refusal::empty_flow_entry);
  }
  return true;
}

EventKind Parser::flow_sequence_entry() {
  Frame& frame = top();
  bool closed = false;
  if (!flow_separator(frame, ']', closed)) return EventKind::failed;
  if (closed) return close_collection();
  frame.phase = Phase::entry_node;
  Properties props;
  if (!read_flow_properties(props)) return EventKind::failed;
  return flow_sequence_item(props);
}

// An entry of a flow sequence, which is a one-entry mapping when it is an
// explicit key, or an implicit key followed by ':' on the same line.
EventKind Parser::flow_sequence_item(Properties props) {
  const char c = *p_;
  const char* start = props.empty() ? p_ : props.start;
  if (c == '?' && blank_or_end(p_ + 1)) {
    if (!props.empty()) return fail(Refusal::properties_before_question_mark);
    const EventKind kind =
        open_collection(FrameKind::flow_pair, props, p_, 0, collection_);
    ++p_;
    if (kind != EventKind::failed) top().phase = Phase::pair_key;
    return kind;
  }
  if (c == ':' && separated(p_ + 1, true)) {
    if (!key_on_one_line(start)) return EventKind::failed;
    set_empty_scalar(p_);
    return begin_key(KeyPlace::new_pair, {}, start, EventKind::scalar, props);
  }
  if (c == '[' || c == '{') {
    if (!flow_key_follows(p_)) return flow_node(props);
    if (!key_on_one_line(start)) return EventKind::failed;
    return begin_key(
        KeyPlace::new_pair, {}, start,
        c == '[' ? EventKind::sequence_start : EventKind::mapping_start, props);
  }
  if (c == '|' || c == '>' || c == ',' || c == ']' || c == '}') {
    return flow_node(props);
  }
  return flow_scalar_item(props, start);
}

// A scalar or an alias in a flow sequence, perhaps the key of a pair.
EventKind Parser::flow_scalar_item(const Properties& props, const char* start) {
  EventKind found = EventKind::scalar;
  const bool json_like = *p_ == '"' || *p_ == '\'';
  if (*p_ == '*') {
    if (!props.empty()) return fail(Refusal::alias_with_properties);
    if (!read_alias(true)) return EventKind::failed;
    found = EventKind::alias;
  } else if (!scan_flow_scalar(flow_min_indent_, true)) {
    return EventKind::failed;
  }
  if (colon_follows(true, json_like)) {
    if ((multi_line_ && found == EventKind::scalar) ||
        !key_on_one_line(start)) {
      return fail(Refusal::multi_line_implicit_key);
    }
    return begin_key(KeyPlace::new_pair, {}, start, found, props);
  }
  if (found == EventKind::alias) return deliver_alias(false);
  return deliver_scalar(props, false);
}

// A pair's implicit key begins at start, its properties included, and
// must stay on the line of its ':' (unlike a key of a flow mapping).
bool Parser::key_on_one_line(const char* start) {
  if (start >= line_start_) return true;
  return fail_at(start, Refusal::multi_line_implicit_key);
}

EventKind Parser::flow_mapping_key() {
  Frame& frame = top();
  bool closed = false;
  if (!flow_separator(frame, '}', closed)) return EventKind::failed;
  if (closed) return close_collection();
  frame.phase = Phase::key_node;
  // '?' is the explicit key indicator only before a blank ({?} is not).
  if (p_ < end_ && *p_ == '?' && blank_or_end(p_ + 1)) ++p_;
  return flow_node(Properties{});
}

// The ':' after a key inside a flow collection; a key without one has an
// empty value. After a quoted key or a flow collection the ':' may touch
// what follows it ({"a":b}).
bool Parser::flow_colon() {
  if (!skip_flow_space()) return false;
  return p_ < end_ && *p_ == ':' && (json_like_ || separated(p_ + 1, true));
}

// value_phase is where the frame goes next: a mapping's value, or the value
// of a single pair inside a flow sequence.
EventKind Parser::flow_colon_then_value(Phase value_phase) {
  Frame& frame = top();
  const bool colon = flow_colon();
  if (stream_phase_ == StreamPhase::failed) return EventKind::failed;
  frame.phase = value_phase;
  if (!colon) return deliver_empty({}, p_);
  ++p_;
  return flow_value();
}

EventKind Parser::flow_value() {
  Properties props;
  if (!read_flow_properties(props)) return EventKind::failed;
  return flow_node(props);
}

}  // namespace qelt::reader
