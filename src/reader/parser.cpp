/*
 * Drives the parser's state machine: a step goes by the phase of the innermost open collection
 * while the root is being read, and by the stream's phase otherwise. A parent frame stands in a
 * *_node phase while its child is read; delivering a scalar or alias, or closing a collection,
 * calls complete_node, which moves the parent on. So what comes next is held in the frames, not in
 * the call stack. Where one read finds two events, the second waits in pending_. The first failure
 * is kept and ends the stream for good.
 */
#include "reader/parser.h"

#include <cassert>

#include "base/utf8.h"
#include "reader/limits.h"

namespace qelt::reader {

Parser::Parser(std::string_view input, FastPaths fast_paths)
    : begin_(input.data()),
      end_(input.data() + input.size()),
      p_(input.data()),
      line_start_(input.data()),
      fast_paths_(fast_paths),
      scout_(end_) {
  // Spares regrowth up to 64 open collections; deeper input still grows the stack until push
  // refuses at max_nesting_depth.
  stack_.reserve(64);
}

EventKind Parser::step() {
  // An empty stack in the root phase means the root has not begun, so that case falls to the
  // switch below, which reads a node with no parent.
  if (!stack_.empty() && stream_phase_ == StreamPhase::root) {
    return step_frame();
  }
  // Most documents of a stream begin so, after the last one's root.
  if (stream_phase_ == StreamPhase::start_at_marker) [[likely]] {
    stream_phase_ = StreamPhase::root;
    p_ += 3;
    return EventKind::document_start;
  }
  switch (stream_phase_) {
    case StreamPhase::start:
      stream_phase_ = StreamPhase::before_document;
      return EventKind::stream_start;
    case StreamPhase::before_document:
      return before_document();
    case StreamPhase::root:
      return block_node(BlockSlot{});
    case StreamPhase::after_root:
      return after_root();
    case StreamPhase::ended:
      // The phase stays as it is, so every later call gives stream_end again; failed repeats in
      // the same way.
      return EventKind::stream_end;
    case StreamPhase::start_at_marker:  // taken before the switch
    case StreamPhase::failed:
      break;
  }
  return EventKind::failed;
}

EventKind Parser::step_frame() {
  Frame& frame = top();
  switch (frame.phase) {
    case Phase::entry:
      return frame.kind == FrameKind::block_sequence ? block_sequence_entry()
                                                     : flow_sequence_entry();
    case Phase::key:
      return frame.kind == FrameKind::block_mapping ? block_mapping_key()
                                                    : flow_mapping_key();
    case Phase::colon:
      return frame.kind == FrameKind::block_mapping
                 ? block_colon()
                 : flow_colon_then_value(Phase::value_node);
    case Phase::explicit_colon:
      return block_explicit_colon();
    case Phase::pair_key:
      // Set before the node is read, since complete_node picks the next phase from this one:
      // pair_key_node leads to pair_colon.
      frame.phase = Phase::pair_key_node;
      return flow_node(Properties{});
    case Phase::pair_colon:
      return flow_colon_then_value(Phase::pair_value_node);
    case Phase::pair_end:
      return close_collection();
    case Phase::entry_node:
    case Phase::key_node:
    case Phase::explicit_key_node:
    case Phase::value_node:
    case Phase::pair_key_node:
    case Phase::pair_value_node:
      break;
  }
  // A *_node phase here means a node was left half delivered.
  assert(false);
  return fail(Refusal::no_node);
}

// Counts the breaks between a place on an earlier line and this one.
Mark Parser::mark_before_line(const char* where) const {
  std::uint64_t line = line_;
  for (const char* p = where; p < line_start_; ++p) {
    if (*p == '\n' || (*p == '\r' && !(p + 1 < end_ && p[1] == '\n'))) {
      --line;
    }
  }
  // line_start_ belongs to the current line, so the earlier line's start is found by walking back
  // to the break before it or to the input's start.
  const char* line_start = where;
  while (line_start > begin_ && line_start[-1] != '\n' &&
         line_start[-1] != '\r') {
    --line_start;
  }
  return Mark{static_cast<std::uint64_t>(where - begin_), line,
              static_cast<std::uint64_t>(where - line_start) + 1};
}

namespace {

// Most refusals are of malformed input; the nesting bound is the reader's
// own, and a missing node a fault of the parser.
base::FailureKind failure_kind(Refusal refusal) {
  switch (refusal) {
    case Refusal::nesting_too_deep:
      return base::FailureKind::nesting_too_deep;
    case Refusal::no_node:
      return base::FailureKind::internal;
    default:
      return base::FailureKind::malformed_input;
  }
}

}  // namespace

Parser::Failed Parser::fail(Refusal refusal) {
  return fail_at(p_, refusal);
}

Parser::Failed Parser::fail_at(const char* where, Refusal refusal) {
  // Only the first failure is recorded; a later one met while returning from it must not overwrite
  // its place or reason.
  if (stream_phase_ != StreamPhase::failed) {
    const Mark mark = mark_at(where);
    // A mark's column counts bytes; the user counts characters.
    const std::string_view before(where - (mark.column - 1), mark.column - 1);
    // After a two-byte character at a line's start the mark's column is 3, the text before it is 2
    // bytes but 1 character, and the column reported is 2.
    failure_ = ReadFailure{mark.line,
                           base::count_characters(before) + 1,
                           std::string(refusal_text(refusal)),
                           false,
                           failure_kind(refusal),
                           mark.offset,
                           refusal};
    stream_phase_ = StreamPhase::failed;
  }
  // next() hands out a pending event before anything else, so one left here would be delivered
  // after the failure.
  pending_ = EventKind::none;
  return Failed{};
}

// In block context a node that ends inside a line (a scalar, an alias or a
// flow collection) must end the line too, unless it is an implicit key.
bool Parser::complete_node(bool inline_end) {
  // No parent is left, so the node just completed was the root.
  if (stack_.empty()) {
    stream_phase_ = StreamPhase::after_root;
    return !inline_end || expect_line_end();
  }
  Frame& frame = top();
  switch (frame.phase) {
    case Phase::entry_node:
      frame.phase = Phase::entry;
      break;
    case Phase::key_node:
      frame.phase = Phase::colon;
      // Keys return early, without the line end check, because their ':' may follow on the same
      // line.
      return true;
    case Phase::explicit_key_node:
      frame.phase = Phase::explicit_colon;
      break;
    case Phase::value_node:
      frame.phase = Phase::key;
      break;
    case Phase::pair_key_node:
      frame.phase = Phase::pair_colon;
      return true;
    case Phase::pair_value_node:
      frame.phase = Phase::pair_end;
      return true;
    default:
      assert(false);
      break;
  }
  // Inside a flow collection a ',' or a closing bracket may follow on the line, so only block
  // parents ask for its end.
  const bool block = frame.kind == FrameKind::block_sequence ||
                     frame.kind == FrameKind::block_mapping;
  return !(inline_end && block) || expect_line_end();
}

bool Parser::merge(Properties& into, const Properties& from) {
  if (from.empty()) return true;
  // One anchor and one tag may come from different places and are joined; two of the same sort are
  // refused, at the start of the later ones.
  if ((!into.anchor.empty() && !from.anchor.empty()) ||
      (into.tag.form != TagForm::none && from.tag.form != TagForm::none)) {
    return fail_at(from.start, Refusal::two_anchors_or_tags);
  }
  // Copies the start and the tab flag too; when both hold something, into keeps its own start.
  if (into.empty()) {
    into = from;
    return true;
  }
  if (!from.anchor.empty()) into.anchor = from.anchor;
  if (from.tag.form != TagForm::none) into.tag = from.tag;
  return true;
}

// Expects scalar_ to hold the text, style and mark already; only the anchor and tag are filled in
// here.
EventKind Parser::deliver_scalar(const Properties& props, bool inline_end) {
  scalar_.anchor = props.anchor;
  scalar_.tag = props.tag;
  scalar_has_properties_ = true;
  if (!props.anchor.empty()) anchors_.add(props.anchor);
  json_like_ = scalar_.style == ScalarStyle::single_quoted ||
               scalar_.style == ScalarStyle::double_quoted;
  if (!complete_node(inline_end)) return EventKind::failed;
  return EventKind::scalar;
}

// An empty node's text is an empty view at its place in the input.
void Parser::set_empty_scalar(const char* where) {
  scalar_ = Scalar{std::string_view(where, 0),
                   true,
                   ScalarStyle::plain,
                   {},
                   {},
                   mark_at(where)};
}

EventKind Parser::deliver_empty(const Properties& props, const char* where) {
  // The scalar is written before its properties, as this assignment clears the anchor and tag.
  set_empty_scalar(where);
  return deliver_scalar(props, false);
}

EventKind Parser::deliver_alias(bool inline_end) {
  json_like_ = false;
  if (!complete_node(inline_end)) return EventKind::failed;
  return EventKind::alias;
}

EventKind Parser::open_collection(FrameKind kind, const Properties& props,
                                  const char* where, std::int64_t indent,
                                  CollectionStart& out) {
  const bool bracketed =
      kind == FrameKind::flow_sequence || kind == FrameKind::flow_mapping;
  const bool sequence =
      kind == FrameKind::block_sequence || kind == FrameKind::flow_sequence;
  // Only the outermost bracket sets the bound, from the block collection around it: a
  // block_indent() of 2 gives 3. Nested brackets keep it.
  if (bracketed && flow_depth_ == 0) flow_min_indent_ = block_indent() + 1;
  if (!push(kind, sequence ? Phase::entry : Phase::key, indent)) {
    return EventKind::failed;
  }
  // Counted only once the push has succeeded, and taken back in close_collection; a flow pair has
  // no bracket and changes the depth at neither end.
  if (bracketed) ++flow_depth_;
  out = CollectionStart{props.anchor, props.tag,
                        bracketed || kind == FrameKind::flow_pair,
                        mark_at(where)};
  collection_has_properties_ = true;
  if (!props.anchor.empty()) anchors_.add(props.anchor);
  return sequence ? EventKind::sequence_start : EventKind::mapping_start;
}

EventKind Parser::close_collection() {
  const FrameKind kind = top().kind;
  // The frame goes first, so that complete_node finds the parent on top; its kind was copied
  // because the pop ends the frame's life.
  stack_.pop_back();
  const bool bracketed =
      kind == FrameKind::flow_sequence || kind == FrameKind::flow_mapping;
  if (bracketed) --flow_depth_;
  if (!complete_node(bracketed)) return EventKind::failed;
  json_like_ = bracketed;
  const bool sequence =
      kind == FrameKind::block_sequence || kind == FrameKind::flow_sequence;
  return sequence ? EventKind::sequence_end : EventKind::mapping_end;
}

// The key of a mapping whose entries begin with implicit keys: either the
// first key, whose mapping starts here and is delivered first, or a later
// key of the innermost block mapping.
EventKind Parser::begin_key(KeyPlace place, const Properties& map_props,
                            const char* map_start, EventKind key_event,
                            const Properties& key_props) {
  if (place == KeyPlace::open_mapping) {
    top().phase = Phase::key_node;
  } else {
    const bool pair = place == KeyPlace::new_pair;
    // The mapping's frame must be on the stack before the key is delivered, since the key's
    // complete_node moves that frame from its key_node phase to its colon phase.
    if (!push(pair ? FrameKind::flow_pair : FrameKind::block_mapping,
              pair ? Phase::pair_key_node : Phase::key_node,
              column_of(map_start))) {
      return EventKind::failed;
    }
    collection_ = CollectionStart{map_props.anchor, map_props.tag, pair,
                                  mark_at(map_start)};
    collection_has_properties_ = true;
    if (!map_props.anchor.empty()) anchors_.add(map_props.anchor);
    // The caller gets mapping_start now and the key on the next call. If delivering the key fails
    // below, fail_at clears this again.
    pending_ = key_event;
  }
  EventKind kind = key_event;
  switch (key_event) {
    case EventKind::scalar:
      kind = deliver_scalar(key_props, false);
      break;
    case EventKind::alias:
      kind = deliver_alias(false);
      break;
    default:
      // A key that is itself a collection needs a second slot when its mapping also starts here:
      // collection_ holds the mapping's start, so the key's goes to pending_collection_.
      kind = open_collection(
          *p_ == '[' ? FrameKind::flow_sequence : FrameKind::flow_mapping,
          key_props, p_, 0,
          place == KeyPlace::open_mapping ? collection_ : pending_collection_);
      // Moves past the bracket only after the collection's mark was taken at it.
      ++p_;
      break;
  }
  if (kind == EventKind::failed) return kind;
  return place == KeyPlace::open_mapping ? kind : EventKind::mapping_start;
}

}  // namespace qelt::reader
