// The byte tables behind the writer's choice of plain or quoted form:
// the bytes that call for quotes wherever they stand, and the characters
// the quoted form escapes. Shared by the quoting decision and DocumentWriter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelt::writer::quoting_detail {

// Bytes that call for quotes wherever they stand: what would end or change a
// plain scalar (comment, flow and quote indicators, ":" and the backslash),
// and every C0 control and DEL, which are outside YAML's printable set or
// would break the line (tab, line feed and carriage return among them).
inline constexpr std::array<bool, 256> quote_anywhere = [] {
  std::array<bool, 256> table{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) table[byte] = true;
  table[0x7F] = true;
  for (const char c : std::string_view("\"#',:[\\]`{}")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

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

/// The escaped character that begins rest; length 0 when none does.
[[nodiscard]] EscapedCharacter escaped_character_at(std::string_view rest);

// The one pass of needs_quotes sorts each byte: one that calls for quotes
// wherever it stands, the first byte of a sequence that may be escaped
// (settled by the full rules), or any other.
inline constexpr std::uint8_t quote_byte = 1;
inline constexpr std::uint8_t may_escape = 2;

inline constexpr std::array<std::uint8_t, 256> byte_classes = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (quote_anywhere[byte]) table[byte] = quote_byte;
    if (may_start_escaped(static_cast<unsigned char>(byte))) {
      table[byte] = may_escape;
    }
  }
  return table;
}();

}  // namespace qelt::writer::quoting_detail
