#include "writer/document_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "reader/limits.h"
#include "writer/quoting.h"

namespace qelt::writer {
namespace {

using document::Node;
using document::NodeKind;
using quoting_detail::byte_classes;
using quoting_detail::escaped_character_at;
using quoting_detail::EscapedCharacter;
using quoting_detail::may_start_escaped;
using reader::max_implicit_key_characters;

// The longest written form of one input byte: a "\u00XX" escape.
constexpr std::size_t max_escape_characters = 6;

// The escape of a byte that the quoted form may not hold raw, or nothing.
std::string_view short_escape(unsigned char byte) {
  switch (byte) {
    case 0x08:
      return "\\b";
    case 0x09:
      return "\\t";
    case 0x0A:
      return "\\n";
    case 0x0C:
      return "\\f";
    case 0x0D:
      return "\\r";
    case 0x22:
      return "\\\"";
    case 0x5C:
      return "\\\\";
    default:
      return {};
  }
}

// What the quoted form does with each byte: copies it, writes it escaped
// (a short escape, or else a "\u" one), or looks for an escaped character
// that begins with it.
constexpr std::uint8_t copied = 0;
constexpr std::uint8_t escaped = 1;
constexpr std::uint8_t may_start_escape = 2;

constexpr std::array<std::uint8_t, 256> quoted_bytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) table[byte] = escaped;
  table[0x7F] = escaped;
  table['"'] = escaped;
  table['\\'] = escaped;
  for (std::size_t byte = 0x80; byte < 0x100; ++byte) {
    if (may_start_escaped(static_cast<unsigned char>(byte))) {
      table[byte] = may_start_escape;
    }
  }
  return table;
}();

// "\u" and four lower-case hexadecimal digits.
std::array<char, 6> unicode_escape(std::uint32_t code_point) {
  constexpr std::string_view digits = "0123456789abcdef";
  return {'\\',
          'u',
          digits[(code_point >> 12) & 0xF],
          digits[(code_point >> 8) & 0xF],
          digits[(code_point >> 4) & 0xF],
          digits[code_point & 0xF]};
}

// Counts what is written into it for the key length limit, as the strictest
// reader counts it: in UTF-16 code units, two for a character above U+FFFF
// (the one that a four-byte UTF-8 sequence encodes), so that a reader that
// counts characters meets no more. Never refuses.
class KeyLengthCounter final : public base::TextSink {
 public:
  [[nodiscard]] std::size_t count() const { return count_; }

 private:
  [[nodiscard]] bool append_beyond_room(std::string_view piece) override {
    count_ += base::count_characters(piece);
    for (const char byte : piece) {
      if (static_cast<unsigned char>(byte) >= 0xF0) ++count_;
    }
    return true;
  }

  std::size_t count_ = 0;
};

}  // namespace

WriteResult DocumentWriter::write_document(const Node& root) {
  level_ = -1;
  open_.clear();
  if (append("---\n") == WriteResult::refused) return WriteResult::refused;
  if (write_node(root) == WriteResult::refused) return WriteResult::refused;
  while (!open_.empty()) {
    OpenCollection& open = open_.back();
    const WriteResult result = open.node->kind() == NodeKind::sequence
                                   ? write_sequence_entry(open)
                                   : write_mapping_entry(open);
    if (result == WriteResult::refused) return WriteResult::refused;
  }
  return WriteResult::ok;
}

WriteResult DocumentWriter::write_line_start(std::int64_t level) {
  // A line break and up to 23 levels of indent go as one piece.
  static constexpr std::array<char, 48> line_start = [] {
    std::array<char, 48> bytes{};
    bytes.fill(' ');
    bytes[0] = '\n';
    return bytes;
  }();
  const std::size_t count =
      level > 0 ? static_cast<std::size_t>(level) * indent_width : 0;
  if (count < line_start.size()) {
    return sink_.append_padded(line_start, 1 + count) ? WriteResult::ok
                                                      : WriteResult::refused;
  }
  const std::string_view spaces(line_start.data() + 1, line_start.size() - 1);
  if (append("\n") == WriteResult::refused) return WriteResult::refused;
  for (std::size_t rest = count; rest > 0;) {
    const std::size_t piece = std::min(rest, spaces.size());
    if (append(spaces.substr(0, piece)) == WriteResult::refused) {
      return WriteResult::refused;
    }
    rest -= piece;
  }
  return WriteResult::ok;
}

WriteResult DocumentWriter::write_node(const Node& node) {
  switch (node.kind()) {
    case NodeKind::sequence:
      return write_sequence(node);
    case NodeKind::mapping:
      return write_mapping(node);
    default:
      return write_scalar(node);
  }
}

WriteResult DocumentWriter::write_scalar(const Node& node) {
  switch (node.kind()) {
    case NodeKind::text:
      return write_text(node.text());
    case NodeKind::integer:
      return write_integer(node.integer());
    case NodeKind::real:
      return append(node.real_text());
    case NodeKind::boolean:
      return append(node.boolean() ? "true" : "false");
    default:
      return append("~");  // null, bad value
  }
}

WriteResult DocumentWriter::write_text(std::string_view text) {
  // Where the room holds the text, it is copied there while its bytes are
  // looked at, four a step as in needs_quotes, and kept when it is plain;
  // any byte with a class of its own leaves the text to needs_quotes.
  char* const out = sink_.room_for(text.size());
  if (out == nullptr || text.empty()) {
    if (needs_quotes(text)) return write_quoted(text);
    return append(text);
  }
  const auto byte_class = [&text](std::size_t i) {
    return byte_classes[static_cast<unsigned char>(text[i])];
  };
  std::size_t i = 0;
  std::uint8_t found = 0;
  for (; found == 0 && i + 4 <= text.size(); i += 4) {
    std::memcpy(out + i, text.data() + i, 4);
    found = static_cast<std::uint8_t>(byte_class(i) | byte_class(i + 1) |
                                      byte_class(i + 2) | byte_class(i + 3));
  }
  for (; found == 0 && i < text.size(); ++i) {
    out[i] = text[i];
    found = byte_class(i);
  }
  if (found != 0) {
    if (needs_quotes(text)) return write_quoted(text);
    return append(text);
  }
  if (plain_bytes_need_quotes(text)) return write_quoted(text);
  sink_.keep_written(out + text.size());
  return WriteResult::ok;
}

WriteResult DocumentWriter::write_integer(std::int64_t value) {
  std::array<char, 24> digits{};
  const auto end =
      std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  return sink_.append_padded(digits, count) ? WriteResult::ok
                                            : WriteResult::refused;
}

WriteResult DocumentWriter::write_quoted(std::string_view text) {
  if (append("\"") == WriteResult::refused) return WriteResult::refused;
  std::size_t run_start = 0;  // first byte not yet appended
  std::size_t i = 0;
  const auto kind_at = [&text](std::size_t at) {
    return quoted_bytes[static_cast<unsigned char>(text[at])];
  };
  while (i < text.size()) {
    // Runs of copied bytes are passed four at a time.
    while (i + 4 <= text.size() &&
           (kind_at(i) | kind_at(i + 1) | kind_at(i + 2) | kind_at(i + 3)) ==
               copied) {
      i += 4;
    }
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::uint8_t kind = quoted_bytes[byte];
    if (kind == copied) {
      ++i;
      continue;
    }
    std::string_view escape = short_escape(byte);
    std::array<char, 6> long_escape{};
    std::size_t length = 1;
    if (kind == escaped && escape.empty()) {
      long_escape = unicode_escape(byte);
      escape = {long_escape.data(), long_escape.size()};
    } else if (kind == may_start_escape) {
      const EscapedCharacter found = escaped_character_at(text.substr(i));
      if (found.length != 0) {
        long_escape = unicode_escape(found.code_point);
        escape = {long_escape.data(), long_escape.size()};
        length = found.length;
      }
    }
    if (escape.empty()) {
      ++i;
      continue;
    }
    if (append(text.substr(run_start, i - run_start)) == WriteResult::refused ||
        append(escape) == WriteResult::refused) {
      return WriteResult::refused;
    }
    i += length;
    run_start = i;
  }
  if (append(text.substr(run_start)) == WriteResult::refused) {
    return WriteResult::refused;
  }
  return append("\"");
}

WriteResult DocumentWriter::write_sequence(const Node& sequence) {
  if (sequence.elements().empty()) return append("[]");
  ++level_;
  open_.push_back(OpenCollection{&sequence});
  return WriteResult::ok;
}

WriteResult DocumentWriter::write_mapping(const Node& mapping) {
  if (mapping.entries().empty()) return append("{}");
  ++level_;
  open_.push_back(OpenCollection{&mapping});
  return WriteResult::ok;
}

WriteResult DocumentWriter::write_value(char indicator, const Node& node,
                                        bool same_line) {
  const std::array<char, 2> start = {indicator, ' '};
  const bool collection =
      node.kind() == NodeKind::sequence || node.kind() == NodeKind::mapping;
  if (!collection) {
    if (append({start.data(), start.size()}) == WriteResult::refused) {
      return WriteResult::refused;
    }
    return write_scalar(node);
  }
  if (same_line || (node.elements().empty() && node.entries().empty())) {
    if (append({start.data(), start.size()}) == WriteResult::refused) {
      return WriteResult::refused;
    }
    return write_node(node);
  }
  if (append({&indicator, 1}) == WriteResult::refused ||
      write_line_start(level_ + 1) == WriteResult::refused) {
    return WriteResult::refused;
  }
  return write_node(node);
}

// The entries of the open collection on top of the stack are written one
// per call; a nested collection opens on top and is finished before its
// parent goes on, which keeps the order of a recursive descent.
WriteResult DocumentWriter::write_sequence_entry(OpenCollection& open) {
  const auto elements = open.node->elements();
  if (open.next == elements.size()) {
    close_collection();
    return WriteResult::ok;
  }
  const bool first = open.next == 0;
  const Node& element = elements[open.next++];
  // open may move once write_value opens a nested collection: not used below.
  if (!first && write_line_start(level_) == WriteResult::refused) {
    return WriteResult::refused;
  }
  return write_value('-', element, true);
}

WriteResult DocumentWriter::write_mapping_entry(OpenCollection& open) {
  const auto entries = open.node->entries();
  if (open.value_pending) {
    const Node& value = entries[open.next++].value;
    open.value_pending = false;
    if (write_line_start(level_) == WriteResult::refused) {
      return WriteResult::refused;
    }
    return write_value(':', value, true);
  }
  if (open.next == entries.size()) {
    close_collection();
    return WriteResult::ok;
  }
  const document::MappingEntry& entry = entries[open.next];
  if (open.next > 0 && write_line_start(level_) == WriteResult::refused) {
    return WriteResult::refused;
  }
  if (needs_explicit_key(entry.key)) {
    // The key goes behind "?"; the ":" and the value follow once the key,
    // which may be a collection of its own, is done.
    open.value_pending = true;
    return write_value('?', entry.key, true);
  }
  ++open.next;
  if (write_scalar(entry.key) == WriteResult::refused) {
    return WriteResult::refused;
  }
  return write_value(':', entry.value, false);
}

bool DocumentWriter::needs_explicit_key(const Node& key) {
  switch (key.kind()) {
    case NodeKind::sequence:
    case NodeKind::mapping:
      return true;
    case NodeKind::text:
    case NodeKind::real:
      break;
    default:
      return false;  // at most 20 characters
  }
  // Below this many bytes no written form can pass the limit: no byte
  // counts as more than one UTF-16 unit unless it is escaped.
  if (2 + key.text().size() * max_escape_characters <=
      max_implicit_key_characters) {
    return false;
  }
  KeyLengthCounter counter;
  DocumentWriter measure(counter);
  (void)measure.write_scalar(key);  // the counter never refuses
  return counter.count() > max_implicit_key_characters;
}

void DocumentWriter::close_collection() {
  open_.pop_back();
  --level_;
}

}  // namespace qelt::writer
