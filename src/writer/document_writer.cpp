#include "writer/document_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "document/numbers.h"
#include "reader/limits.h"
#include "writer/core_schema_types.h"
#include "writer/go_yaml_types.h"
#include "writer/yaml11_types.h"

namespace qelt::writer {
namespace {

using document::Node;
using document::NodeKind;

using reader::max_implicit_key_characters;

// The longest written form of one input byte: a "\u00XX" escape.
constexpr std::size_t max_escape_characters = 6;

// Bytes that call for quotes wherever they stand: what would end or change a
// plain scalar (comment, flow and quote indicators, ":" and the backslash),
// and every C0 control and DEL, which are outside YAML's printable set or
// would break the line (tab, line feed and carriage return among them).
constexpr std::array<bool, 256> quote_anywhere = [] {
  std::array<bool, 256> table{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) table[byte] = true;
  table[0x7F] = true;
  for (const char c : std::string_view("\"#',:[\\]`{}")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

// Indicators that start something other than a plain scalar when they come
// first: tags, directives, anchors, aliases, block entries, explicit keys,
// block scalars, and the reserved "@" and "`".
constexpr std::string_view leading_indicators = "!%&*-<=>?@|";

// A UTF-8 sequence that the quoted form writes as a "\u" escape and that
// calls for quotes: the characters outside YAML's printable set (the C1
// controls U+0080 to U+009F, the byte order mark U+FEFF, and the
// non-characters U+FFFE and U+FFFF), and the line and paragraph separators
// U+2028 and U+2029, which YAML 1.1 readers take for line breaks.
struct EscapedCharacter {
  std::uint32_t code_point = 0;
  std::size_t length = 0;  // in bytes; 0 when none starts here
};

// The first byte of every sequence that escaped_character_at finds.
constexpr bool may_start_escaped(unsigned char byte) {
  return byte == 0xC2 || byte == 0xE2 || byte == 0xEF;
}

EscapedCharacter escaped_character_at(std::string_view rest) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(rest[i]);
  };
  if (rest.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 &&
      byte(1) <= 0x9F) {
    return {byte(1), 2};
  }
  if (rest.size() >= 3 && byte(0) == 0xE2) {
    if (byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
      return {0x2000u | (byte(2) & 0x3Fu), 3};
    }
  }
  if (rest.size() >= 3 && byte(0) == 0xEF) {
    if (byte(1) == 0xBB && byte(2) == 0xBF) return {0xFEFF, 3};
    if (byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) {
      return {0xFFC0u | (byte(2) & 0x3Fu), 3};
    }
  }
  return {};
}

bool has_quote_byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (quote_anywhere[byte]) return true;
    if (may_start_escaped(byte) &&
        escaped_character_at(text.substr(i)).length != 0) {
      return true;
    }
  }
  return false;
}

// The one pass of needs_quotes sorts each byte: one that calls for quotes
// wherever it stands, the first byte of a sequence that may be escaped
// (settled by the full rules), or any other.
constexpr std::uint8_t quote_byte = 1;
constexpr std::uint8_t may_escape = 2;

constexpr std::array<std::uint8_t, 256> byte_classes = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (quote_anywhere[byte]) table[byte] = quote_byte;
    if (may_start_escaped(static_cast<unsigned char>(byte))) {
      table[byte] = may_escape;
    }
  }
  return table;
}();

// What the first byte of a text tells about its plain form. Every number,
// date, special real, merge key and null or boolean word of qelt's, YAML
// 1.1's and Go's readers begins with a digit, one of "+-.<=~" or one of the
// letters of the words; the letters begin nothing but the words.
enum class FirstByte : std::uint8_t {
  free,       // the text is plain unless its bytes say otherwise
  indicator,  // quotes: a space or an indicator
  typed,      // the full rules decide
  digit,      // the full rules decide if the text may be a number or date,
              // or begins "0x", which is always quoted
  word,       // the full rules decide if the text may be one of the words
};

constexpr std::array<FirstByte, 256> first_bytes = [] {
  std::array<FirstByte, 256> table{};
  for (const char c : std::string_view("+.~")) {
    table[static_cast<unsigned char>(c)] = FirstByte::typed;
  }
  for (const char c : std::string_view("0123456789")) {
    table[static_cast<unsigned char>(c)] = FirstByte::digit;
  }
  for (const char c : std::string_view("yYnNtTfFoOiI")) {
    table[static_cast<unsigned char>(c)] = FirstByte::word;
  }
  table[' '] = FirstByte::indicator;
  for (const char c : leading_indicators) {
    table[static_cast<unsigned char>(c)] = FirstByte::indicator;
  }
  return table;
}();

// Every byte that a number or a date beginning with a digit may hold, to
// any of the readers: digits of every base and their prefixes ("0x",
// "0o", "0b" among the hexadecimal digits), points, signs, exponents,
// underscores, base 60 and time separators, the date's "T" and "Z", and
// the blanks and the comma of a time's fraction and zone.
constexpr std::array<bool, 256> number_bytes = [] {
  std::array<bool, 256> table{};
  for (const char c :
       std::string_view("0123456789abcdefABCDEFxXoOtTZ_.:,+- \t")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

// Whether text holds only such bytes.
bool may_be_number(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return number_bytes[static_cast<unsigned char>(c)];
  });
}

// Up to eight bytes, lower-cased as ASCII letters are, in one word: a
// byte's case bit set, so any spelling of a word gives the same code.
constexpr std::uint64_t folded_code(std::string_view text) {
  std::uint64_t code = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]) | 0x20u;
    code |= std::uint64_t{byte} << (8 * i);
  }
  return code;
}

// The boolean, null and real words of every reader, in lower case; each
// reader takes some of their spellings, and none a longer word.
constexpr std::array<std::uint64_t, 11> reserved_word_codes = {
    folded_code("y"),    folded_code("n"),    folded_code("on"),
    folded_code("no"),   folded_code("yes"),  folded_code("off"),
    folded_code("inf"),  folded_code("nan"),  folded_code("true"),
    folded_code("null"), folded_code("false")};
constexpr std::size_t longest_reserved_word = 5;

// Whether text, in some case, is one of those words: when it is not, no
// reader takes it for anything but a text.
bool may_be_reserved_word(std::string_view text) {
  if (text.size() > longest_reserved_word) return false;
  const std::uint64_t code = folded_code(text);
  return std::find(reserved_word_codes.begin(), reserved_word_codes.end(),
                   code) != reserved_word_codes.end();
}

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

bool DocumentWriter::needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  // Four bytes a step while four are left, then one at a time. A quote
  // byte among the bytes found settles the text, and any other is left to
  // the full rules. The early exit also keeps the compiler from widening
  // the loop into a vector form that costs more on short texts.
  const auto byte_class = [&text](std::size_t i) {
    return byte_classes[static_cast<unsigned char>(text[i])];
  };
  std::size_t i = 0;
  std::uint8_t found = 0;
  for (; found == 0 && i + 4 <= text.size(); i += 4) {
    found = static_cast<std::uint8_t>(byte_class(i) | byte_class(i + 1) |
                                      byte_class(i + 2) | byte_class(i + 3));
  }
  for (; found == 0 && i < text.size(); ++i) found = byte_class(i);
  if (found != 0) {
    return (found & quote_byte) != 0 || needs_quotes_by_rules(text);
  }
  return plain_bytes_need_quotes(text);
}

bool DocumentWriter::plain_bytes_need_quotes(std::string_view text) {
  const FirstByte first = first_bytes[static_cast<unsigned char>(text.front())];
  if (first == FirstByte::typed ||
      (first == FirstByte::digit &&
       (may_be_number(text) || text.starts_with("0x"))) ||
      (first == FirstByte::word && may_be_reserved_word(text))) {
    return needs_quotes_by_rules(text);
  }
  return first == FirstByte::indicator || text.back() == ' ';
}

bool DocumentWriter::needs_quotes_by_rules(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return true;
  if (leading_indicators.find(text.front()) != std::string_view::npos) {
    return true;
  }
  if (has_quote_byte(text)) return true;
  if (text.front() == '.' || text.starts_with("0x")) return true;
  if (document::parse_integer(text, 10) ||
      document::is_real_number_text(text)) {
    return true;
  }
  // The loader's own typing settles the YAML 1.2 forms (0o17, ++5,
  // +.inf...), so the writer and the loader cannot disagree on what a plain
  // text becomes; the next reader in the pipe is often a YAML 1.1 one
  // (kubectl, kustomize), and its forms (yes, 1_000, 0b101, 2001-12-14...)
  // must come back as texts too, and so must Go's readers' own forms
  // (0X1F, +_1, 1_0e5, 2001-1-2...). YAML 1.2 core readers take every
  // number form as a number whatever its size, beyond the 64 bits and the
  // digit bound of qelt's own reading (0o2000000000000000000000).
  return document::plain_scalar_kind(text) != NodeKind::text ||
         yaml11_plain_type(text) != Yaml11Type::text ||
         !go_yaml_reads_as_text(text) || core_schema_reads_as_number(text);
}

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
