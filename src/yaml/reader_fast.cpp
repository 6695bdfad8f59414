// The common lines of a block mapping, "  key: value", read straight from
// the bytes. Each reader here takes only what it can judge at a glance and
// otherwise leaves the input untouched for the general path, which gives
// the same events.
#include <cstring>

#include "yaml/reader_chars.h"
#include "yaml/reader_parser.h"

namespace qelt::yaml {
namespace {

// A plain scalar's first byte that needs no second look: printable ASCII
// and no indicator.
bool simple_start(char c) {
  return c > ' ' && c < 0x7f && !chars::is(c, chars::indicator);
}

}  // namespace

// The end of a key written as plain text without blanks and followed by
// ':' and a blank or the line's end; nullptr for any other text.
const char* Parser::simple_key_end(const char* key) const {
  if (key >= end_ || !simple_start(*key)) return nullptr;
  const char* key_end = chars::next_plain_stop(key + 1, end_, false);
  if (key_end == end_ || *key_end != ':' || !blank_or_end(key_end + 1)) {
    return nullptr;
  }
  return key_end;
}

void Parser::set_simple_key(const char* key, const char* key_end,
                            std::int64_t column) {
  p_ = key_end;
  scalar_ =
      Scalar{std::string_view(key, static_cast<std::size_t>(key_end - key)),
             true,
             ScalarStyle::plain,
             {},
             {},
             Mark{static_cast<std::uint64_t>(key - begin_), line_,
                  static_cast<std::uint64_t>(column) + 1}};
  json_like_ = false;
  multi_line_ = false;
}

// At the break after an entry of the innermost mapping (or at the start of
// the line after it): a later key, whose value may come at once, or a line
// less indented, which ends the mapping.
EventKind Parser::fast_key(Frame& frame) {
  const auto indent = static_cast<std::size_t>(frame.indent);
  const char* line = line_start_;
  if (p_ < end_ && *p_ == '\n') {
    line = p_ + 1;
    const std::size_t spaces = chars::count_spaces(line, end_);
    const char* text = line + spaces;
    if (spaces < indent &&
        (text == end_ || (!chars::is(*text, chars::blank | chars::line_break) &&
                          *text != '#'))) {
      new_line(line);
      p_ = text;
      return close_collection();
    }
  } else if (p_ != line_start_ + indent) {
    return EventKind::failed;
  }
  const char* key = line + indent;
  if (end_ - key < 2 || !chars::all_spaces(line, indent)) {
    return EventKind::failed;
  }
  const char* key_end = simple_key_end(key);
  if (key_end == nullptr) return EventKind::failed;
  if (line != line_start_) new_line(line);
  set_simple_key(key, key_end, frame.indent);
  frame.phase = Phase::colon;
  if (fast_value(frame, pending_scalar_)) {
    pending_ = EventKind::scalar;
    pending_in_second_slot_ = true;
  }
  return EventKind::scalar;
}

// "key:" ending its line, and on the next line, indented more, the first
// key of a mapping that is its value.
EventKind Parser::fast_nested_key(Frame& frame) {
  if (end_ - p_ < 3 || p_[1] != '\n') return EventKind::failed;
  const char* line = p_ + 2;
  const char* key = line + chars::count_spaces(line, end_);
  const auto column = static_cast<std::int64_t>(key - line);
  if (column <= frame.indent) return EventKind::failed;
  const char* key_end = simple_key_end(key);
  if (key_end == nullptr) return EventKind::failed;
  frame.phase = Phase::value_node;
  if (!push(FrameKind::block_mapping, Phase::colon, column)) {
    return EventKind::failed;
  }
  new_line(line);
  collection_ =
      CollectionStart{{},
                      {},
                      false,
                      Mark{static_cast<std::uint64_t>(key - begin_), line_,
                           static_cast<std::uint64_t>(column) + 1}};
  set_simple_key(key, key_end, column);
  pending_ = EventKind::scalar;
  return EventKind::mapping_start;
}

// At the ':' after a key: ": value" with a plain value that ends its line
// and cannot go on on the next one, which begins at the mapping's column
// or before it.
bool Parser::fast_value(Frame& frame, Scalar& out) {
  if (end_ - p_ < 3 || p_[1] != ' ' || !simple_start(p_[2])) return false;
  const char* value = p_ + 2;
  const char* value_end = plain_line_end(value, false);
  if (value_end < end_) {
    if (*value_end != '\n') return false;
    const char* next = value_end + 1;
    const char* text = next + chars::count_spaces(next, end_);
    if (text < end_ && (text - next > frame.indent ||
                        chars::is(*text, chars::blank | chars::line_break))) {
      return false;  // it might go on; the general path decides
    }
  }
  out = Scalar{
      std::string_view(value, static_cast<std::size_t>(value_end - value)),
      true,
      ScalarStyle::plain,
      {},
      {},
      mark_at(value)};
  p_ = value_end;
  json_like_ = false;
  multi_line_ = false;
  frame.phase = Phase::key;
  return true;
}

}  // namespace qelt::yaml
