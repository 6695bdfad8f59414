// The fast paths: the common lines of block collections, "  key: value" and
// "- entry", and the entries of flow mappings as JSON writes them,
// "key":value, read straight from the bytes. Each takes only what it can
// judge at a glance and otherwise declines, leaving the input untouched for
// the general path, which gives the same events.
#include <cassert>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "reader/chars.h"
#include "reader/fast_scans.h"
#include "reader/limits.h"
#include "reader/parser.h"
#include "reader/same_text.h"

namespace qelt::reader {

// At the ':' after a key, ": value" with a value that ends its line, else
// false. The look for the space is inline: a key that ends its line is
// asked twice, by fast_key and by fast_step.
inline bool Parser::fast_value(Frame& frame, Scalar& out) {
  if (end_ - p_ < 3 || p_[1] != ' ') return false;
  return fast_line_value(frame, out);
}

// At the root, or in a block collection awaiting its next line.
Parser::FastResult Parser::fast_step() {
  if (stack_.empty()) return fast_root_mapping();
  Frame& frame = top();
  if (frame.kind == FrameKind::block_mapping) {
    if (frame.phase == Phase::key) return fast_key(frame);
    if (frame.phase == Phase::colon) {
      if (fast_value(frame, fast_scalar())) return EventKind::scalar;
      return fast_nested_collection(frame);
    }
  } else if (frame.kind == FrameKind::block_sequence &&
             frame.phase == Phase::entry) {
    return fast_entry(frame);
  } else if (frame.kind == FrameKind::flow_mapping &&
             frame.phase == Phase::key) {
    return fast_json_entry(frame);
  }
  return declined;
}

// The spaces that begin line, counted once: a value's look at its next
// line counts them, and the look for the next key takes them again.
inline std::size_t Parser::line_spaces(const char* line) const {
  if (line != counted_line_) {
    counted_line_ = line;
    counted_spaces_ = fast::leading_spaces(line, end_);
  }
  return counted_spaces_;
}

// The end of a value that ends its line: quoted without escapes or breaks,
// or plain and not going on on the next line, which would need more than
// n spaces. nullptr for any other value. Inline: every line's value, read
// or passed over, comes here.
[[gnu::always_inline]] inline const char* Parser::fast_value_end(
    const char* value, std::int64_t n, ScalarStyle& style) const {
  const char* value_end = fast_line_value_end(value, style);
  if (value_end == nullptr || value_end == end_ ||
      style != ScalarStyle::plain) {
    return value_end;
  }
  const char* next = value_end + 1;
  const char* text = next + line_spaces(next);
  if (text < end_ &&
      (text - next > n || chars::is(*text, chars::blank | chars::line_break))) {
    return nullptr;  // it might go on; the general path decides
  }
  return value_end;
}

// scalar_ for a fast path to fill: an anchor or a tag the general path
// left in it goes first, so that set_fast_scalar need not clear them.
inline Scalar& Parser::fast_scalar() {
  if (scalar_has_properties_) {
    scalar_.anchor = {};
    scalar_.tag = {};
    scalar_has_properties_ = false;
  }
  return scalar_;
}

// out has no anchor or tag: it is fast_scalar() or pending_scalar_, which
// only the fast paths fill.
void Parser::set_fast_scalar(Scalar& out, const char* start, const char* end,
                             ScalarStyle style, Mark mark) {
  assert(out.anchor.empty() && out.tag.form == TagForm::none &&
         out.tag.handle.empty() && out.tag.suffix.empty());
  const bool quoted = style != ScalarStyle::plain;
  if (quoted) {
    ++start;
    --end;
  }
  out.text = std::string_view(start, static_cast<std::size_t>(end - start));
  out.text_in_input = true;
  out.style = style;
  out.mark = mark;
  json_like_ = quoted;
  multi_line_ = false;
}

void Parser::set_fast_key(const char* key, const char* key_end,
                          std::int64_t column) {
  p_ = key_end;
  set_fast_scalar(fast_scalar(), key, key_end, ScalarStyle::plain,
                  Mark{static_cast<std::uint64_t>(key - begin_), line_,
                       static_cast<std::uint64_t>(column) + 1});
}

// Where the next line of a block collection at indent begins (p_ at the
// break before it, or at the line's text with only spaces before it), or
// nullptr; it holds at least indent spaces. Sets ends when that line is
// less indented, which ends the collection.
inline const char* Parser::fast_next_line(std::int64_t indent,
                                          bool& ends) const {
  ends = false;
  if (p_ < end_ && *p_ == '\n') {
    const char* line = p_ + 1;
    const auto spaces = static_cast<std::int64_t>(line_spaces(line));
    if (spaces >= indent) return line;
    const char* text = line + spaces;
    ends =
        text == end_ ||
        (!chars::is(*text, chars::blank | chars::line_break) && *text != '#');
    return ends ? line : nullptr;
  }
  if (column_of(p_) != indent ||
      !chars::all_spaces(line_start_, static_cast<std::size_t>(indent))) {
    return nullptr;
  }
  return line_start_;
}

// Moves to the line that ends the innermost collection, a block one, and
// closes it as close_collection would: its parent's phase moves on here
// when the collection was a value or an entry, as it mostly is.
inline EventKind Parser::fast_close(const char* line) {
  if (line != line_start_) new_line(line);
  p_ = line + line_spaces(line);
  const EventKind end = top().kind == FrameKind::block_sequence
                            ? EventKind::sequence_end
                            : EventKind::mapping_end;
  stack_.pop_back();
  json_like_ = false;
  if (stack_.empty()) {
    stream_phase_ = StreamPhase::after_root;
  } else if (Frame& parent = top(); parent.phase == Phase::value_node) {
    parent.phase = Phase::key;
  } else if (parent.phase == Phase::entry_node) {
    parent.phase = Phase::entry;
  } else if (!complete_node(false)) {
    return EventKind::failed;
  }
  return end;
}

// A value that ends the key's line, ": value", as fast_value reads it.
inline bool Parser::skim_line_value(Frame& frame) {
  ScalarStyle style = ScalarStyle::plain;
  const char* value_end = fast_value_end(p_ + 2, frame.indent, style);
  if (value_end == nullptr) return false;
  p_ = value_end;
  frame.phase = Phase::key;
  json_like_ = style != ScalarStyle::plain;
  multi_line_ = false;
  return true;
}

// fast_line_value's body, for fast_key to have without a call.
[[gnu::always_inline]] inline bool Parser::read_line_value(Frame& frame,
                                                           Scalar& out) {
  const char* value = p_ + 2;
  ScalarStyle style = ScalarStyle::plain;
  const char* value_end = fast_value_end(value, frame.indent, style);
  if (value_end == nullptr) return false;
  set_fast_scalar(out, value, value_end, style, mark_at(value));
  p_ = value_end;
  frame.phase = Phase::key;
  return true;
}

// A later key of the innermost mapping, whose value may come with it. The
// entries that skim_entries lets pass come before it, each left as its
// events would leave the reader; the first that cannot pass is read.
Parser::FastResult Parser::fast_key(Frame& frame) {
  const bool skims = std::exchange(skims_entries_, false);
  const char* key = nullptr;
  const char* key_end = nullptr;
  for (;;) {
    bool ends = false;
    const char* line = fast_next_line(frame.indent, ends);
    if (line == nullptr) return declined;
    if (ends) return fast_close(line);
    // Past the line's spaces, which are at least the mapping's indent.
    key = line + frame.indent;
    key_end = fast_key_end(key);
    if (key_end == nullptr) {
      // A document marker ends the document's collections, as one indented
      // less would.
      if (frame.indent == 0 && at_document_marker(line)) {
        tab_before_ = false;
        const EventKind closed = fast_close(line);
        if (stack_.empty()) end_root_at_marker();
        return closed;
      }
      return declined;
    }
    if (line != line_start_) new_line(line);
    p_ = key_end;
    frame.phase = Phase::colon;
    if (!skims || same_text(std::string_view(
                                key, static_cast<std::size_t>(key_end - key)),
                            kept_key_)) {
      break;
    }
    if (!skim_entry(frame)) break;
  }
  set_fast_key(key, key_end, frame.indent);
  // As fast_value, with no call: most keys read have their value on
  // their line.
  if (end_ - p_ >= 3 && p_[1] == ' ' &&
      read_line_value(frame, pending_scalar_)) {
    pending_ = EventKind::scalar;
    pending_in_second_slot_ = true;
  }
  return EventKind::scalar;
}

// Passes over the value of the key just read, p_ at its ':', counting it
// with its key; false, the input untouched, when it must be read. Its
// callers have read the key where skim_value may follow it but for the
// ':' ending the line. Inline: most values passed over end their key's
// line, and are read here without a call.
inline bool Parser::skim_entry(Frame& frame) {
  if (end_ - p_ >= 3 && p_[1] == ' ') {
    if (!skim_line_value(frame)) return false;
    skimmed_nodes_ += 2;
    return true;
  }
  return skim_block_entry();
}

bool Parser::skim_block_entry() {
  if (end_ - p_ < 4 || p_[0] != ':' || p_[1] != '\n') return false;
  assert(may_skim_value());
  const std::optional<std::uint64_t> nodes = skim_value();
  if (!nodes) return false;
  skimmed_nodes_ += 1 + *nodes;
  return true;
}

std::optional<std::uint64_t> Parser::skim_key_value() {
  if (end_ - p_ >= 3 && p_[0] == ':' && p_[1] == ' ') {
    if (!skim_line_value(top())) return std::nullopt;
    return 1;
  }
  if (!may_skim_value()) return std::nullopt;
  return skim_value();
}

// The key, which the mapping's start brought, is dropped as if delivered.
bool Parser::skim_first_entry(std::string_view kept) {
  if (scalar_.style != ScalarStyle::plain || !scalar_.anchor.empty() ||
      scalar_.tag.form != TagForm::none || same_text(scalar_.text, kept)) {
    return false;
  }
  pending_ = EventKind::none;
  if (!skim_entry(top())) {
    pending_ = EventKind::scalar;
    return false;
  }
  skim_entries(kept);
  return true;
}

// The rest of fast_value, p_ at ": ".
bool Parser::fast_line_value(Frame& frame, Scalar& out) {
  return read_line_value(frame, out);
}

// The first key of a mapping in the slot at n, at column on the current
// line; the parent's phase must already await the node. Inline: each of
// its three callers opens a mapping for most documents.
inline EventKind Parser::fast_open_mapping(const char* key, const char* key_end,
                                           std::int64_t column) {
  // With room on the stack the frame goes on it here, needing no call;
  // else push grows the stack, or fails at the nesting limit.
  if (stack_.size() == stack_.capacity() ||
      stack_.size() >= max_nesting_depth) {
    return push_and_open_mapping(key, key_end, column);
  }
  stack_.push_back(Frame{FrameKind::block_mapping, Phase::colon, true, column});
  return fast_mapping_start(key, key_end, column);
}

EventKind Parser::push_and_open_mapping(const char* key, const char* key_end,
                                        std::int64_t column) {
  // At the nesting limit the general path fails after reading the key.
  p_ = key_end;
  if (!push(FrameKind::block_mapping, Phase::colon, column)) {
    return EventKind::failed;
  }
  return fast_mapping_start(key, key_end, column);
}

// The start of the mapping just pushed, and its first key, pending.
inline EventKind Parser::fast_mapping_start(const char* key,
                                            const char* key_end,
                                            std::int64_t column) {
  if (collection_has_properties_) {
    collection_.anchor = {};
    collection_.tag = {};
    collection_.flow = false;
    collection_has_properties_ = false;
  }
  collection_.mark = Mark{static_cast<std::uint64_t>(key - begin_), line_,
                          static_cast<std::uint64_t>(column) + 1};
  set_fast_key(key, key_end, column);
  pending_ = EventKind::scalar;
  return EventKind::mapping_start;
}

// A document whose root is a mapping with a plain first key at column 0,
// on the line after "---" or at the start of a bare document.
Parser::FastResult Parser::fast_root_mapping() {
  const char* line = p_;
  if (p_ < end_ && *p_ == '\n') {
    line = p_ + 1;
  } else if (p_ != line_start_) {
    return declined;
  }
  const char* key_end = fast_key_end(line);
  if (key_end == nullptr) return declined;
  if (line != line_start_) new_line(line);
  return fast_open_mapping(line, key_end, 0);
}

// "key:" ending its line, and on the next line the collection that is its
// value: a mapping indented more, whose first key is read with it, or a
// sequence, which may stand at the key's column.
Parser::FastResult Parser::fast_nested_collection(Frame& frame) {
  if (end_ - p_ < 4 || p_[1] != '\n') return declined;
  const char* line = p_ + 2;
  const char* text = line + line_spaces(line);
  const auto column = static_cast<std::int64_t>(text - line);
  if (end_ - text >= 2 && text[0] == '-' &&
      (text[1] == ' ' || text[1] == '\n') && column >= frame.indent) {
    frame.phase = Phase::value_node;
    new_line(line);
    p_ = text;
    return open_collection(FrameKind::block_sequence, Properties{}, text,
                           column, collection_);
  }
  if (column <= frame.indent) return declined;
  const char* key_end = fast_key_end(text);
  if (key_end == nullptr) return declined;
  frame.phase = Phase::value_node;
  new_line(line);
  return fast_open_mapping(text, key_end, column);
}

// The next entry of a block sequence, "- value" or "- key: ...", or the
// line that ends the sequence.
Parser::FastResult Parser::fast_entry(Frame& frame) {
  bool ends = false;
  const char* line = fast_next_line(frame.indent, ends);
  if (line == nullptr) return declined;
  if (ends) return fast_close(line);
  const char* dash = line + frame.indent;
  if (end_ - dash < 3) return declined;
  if (dash[0] != '-' || dash[1] != ' ') {
    // At the sequence's column but no entry: the sequence ends, unless
    // the line needs a closer look.
    if (chars::is(dash[0], chars::blank | chars::line_break) ||
        dash[0] == '#' || dash[0] == '-') {
      return declined;
    }
    return fast_close(line);
  }
  const char* entry = dash + 2;
  if (const char* key_end = fast_key_end(entry)) {
    if (line != line_start_) new_line(line);
    frame.phase = Phase::entry_node;
    return fast_open_mapping(entry, key_end, frame.indent + 2);
  }
  ScalarStyle style = ScalarStyle::plain;
  const char* value_end = fast_value_end(entry, frame.indent, style);
  if (value_end == nullptr) return declined;
  if (line != line_start_) new_line(line);
  set_fast_scalar(fast_scalar(), entry, value_end, style, mark_at(entry));
  p_ = value_end;
  return EventKind::scalar;
}

// The next entry of a flow mapping as JSON writes it, with no space
// around: the closing brace, or ',' (not before the first entry) and a
// double-quoted key without escapes or breaks, read with its value when
// that can be read at a glance.
Parser::FastResult Parser::fast_json_entry(Frame& frame) {
  if (p_ == end_) return declined;
  if (*p_ == '}') {
    tab_before_ = false;
    ++p_;
    return close_collection();
  }
  const char* key = p_;
  if (!frame.first) {
    if (*key != ',') return declined;
    ++key;
  }
  if (key == end_ || *key != '"') return declined;
  const char* close = skip_quoted_text(key + 1, '"');
  if (close == end_ || *close != '"') return declined;
  tab_before_ = false;
  frame.first = false;
  set_fast_scalar(fast_scalar(), key, close + 1, ScalarStyle::double_quoted,
                  mark_at(key));
  p_ = close + 1;
  frame.phase = Phase::colon;
  fast_json_value(frame);
  return EventKind::scalar;
}

// After a quoted key, ':' touching it, spaces and a value that ends at
// sight: quoted without escapes or breaks, plain up to a flow indicator,
// or a flow collection, which opens. Any other value is left to the
// general path, the frame awaiting its ':'.
void Parser::fast_json_value(Frame& frame) {
  if (p_ == end_ || *p_ != ':') return;
  const char* value = p_ + 1;
  while (value < end_ && *value == ' ') ++value;
  if (value == end_) return;
  const char c = *value;
  if (c == '"' || fast::scalar_start(c)) {
    const char* value_end = nullptr;
    ScalarStyle style = ScalarStyle::double_quoted;
    if (c == '"') {
      const char* close = skip_quoted_text(value + 1, '"');
      if (close == end_ || *close != '"') return;
      value_end = close + 1;
    } else {
      // A flow indicator right after the text ends the scalar on sight;
      // blanks or a break might go on to more of it.
      value_end = plain_line_end(value, true);
      if (value_end == end_ || !chars::is(*value_end, chars::flow_indicator)) {
        return;
      }
      style = ScalarStyle::plain;
    }
    set_fast_scalar(pending_scalar_, value, value_end, style, mark_at(value));
    p_ = value_end;
    frame.phase = Phase::key;
    pending_ = EventKind::scalar;
    pending_in_second_slot_ = true;
    return;
  }
  // At the nesting limit the general path opens it, and fails, after the
  // key.
  if ((c != '{' && c != '[') || stack_.size() >= max_nesting_depth) return;
  frame.phase = Phase::value_node;
  p_ = value;
  pending_ = open_collection(
      c == '{' ? FrameKind::flow_mapping : FrameKind::flow_sequence,
      Properties{}, value, 0, pending_collection_);
  ++p_;
}

}  // namespace qelt::reader
