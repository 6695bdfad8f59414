#include "writer/quoting.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/node.h"
#include "document/numbers.h"
#include "writer/core_schema_types.h"
#include "writer/document_writer.h"
#include "writer/go_yaml_types.h"
#include "writer/yaml11_types.h"

namespace qelt::writer::quoting_detail {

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

}  // namespace qelt::writer::quoting_detail

namespace qelt::writer {
namespace {

using document::NodeKind;
using quoting_detail::byte_classes;
using quoting_detail::escaped_character_at;
using quoting_detail::may_start_escaped;
using quoting_detail::quote_anywhere;
using quoting_detail::quote_byte;

// Indicators that start something other than a plain scalar when they come
// first: tags, directives, anchors, aliases, block entries, explicit keys,
// block scalars, and the reserved "@" and "`".
constexpr std::string_view leading_indicators = "!%&*-<=>?@|";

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

}  // namespace qelt::writer
