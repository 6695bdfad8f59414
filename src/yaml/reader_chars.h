// Byte classes of the YAML grammar as one lookup table, for the reader's
// scanning loops. Bytes of multi-byte UTF-8 characters count as content.
#pragma once

#include <array>
#include <cstdint>

namespace qelt::yaml::chars {

enum : std::uint16_t {
  line_break = 1 << 0,      // \n \r
  blank = 1 << 1,           // space, tab
  flow_indicator = 1 << 2,  // , [ ] { }
  indicator = 1 << 3,       // every character that cannot start a plain scalar
  forbidden = 1 << 4,       // control characters YAML does not allow
  word = 1 << 5,            // [0-9A-Za-z-]
  tag_char = 1 << 6,        // a tag shorthand's suffix, '%' escapes included
  uri_char = 1 << 7,        // a verbatim tag
  // Where a plain scalar's fast loop has to stop and look closer.
  plain_stop_block = 1 << 8,
  plain_stop_flow = 1 << 9,
  // Bytes that end the fast loop of a quoted scalar.
  single_stop = 1 << 10,
  double_stop = 1 << 11,
};

constexpr std::array<std::uint16_t, 256> make_table() {
  std::array<std::uint16_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = forbidden;
  table[0x7f] = forbidden;
  table['\t'] = blank;
  table[' '] = blank;
  table['\n'] = line_break;
  table['\r'] = line_break;
  for (const char c : {',', '[', ']', '{', '}'}) {
    table[static_cast<unsigned char>(c)] |= flow_indicator;
  }
  for (const char c : {'-', '?', ':', ',', '[', ']', '{', '}', '#', '&', '*',
                       '!', '|', '>', '\'', '"', '%', '@', '`'}) {
    table[static_cast<unsigned char>(c)] |= indicator;
  }
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] |= word;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] |= word;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] |= word;
  table['-'] |= word;
  for (std::size_t c = 0; c < 256; ++c) {
    if ((table[c] & word) != 0) table[c] |= tag_char | uri_char;
  }
  for (const char c : {'#', ';', '/', '?', ':', '@', '&', '=', '+', '$', '_',
                       '.', '~', '*', '\'', '(', ')', '%'}) {
    table[static_cast<unsigned char>(c)] |= tag_char | uri_char;
  }
  for (const char c : {',', '!', '[', ']'}) {
    table[static_cast<unsigned char>(c)] |= uri_char;
  }
  for (std::size_t c = 0; c < 256; ++c) {
    const std::uint16_t k = table[c];
    if ((k & (line_break | blank | forbidden)) != 0) {
      table[c] |= plain_stop_block | plain_stop_flow;
    }
    if ((k & flow_indicator) != 0) table[c] |= plain_stop_flow;
    if ((k & (line_break | forbidden)) != 0)
      table[c] |= single_stop | double_stop;
  }
  table[':'] |= plain_stop_block | plain_stop_flow;
  table['\''] |= single_stop;
  table['"'] |= double_stop;
  table['\\'] |= double_stop;
  return table;
}

inline constexpr std::array<std::uint16_t, 256> table = make_table();

[[nodiscard]] inline bool is(char c, std::uint16_t classes) {
  return (table[static_cast<unsigned char>(c)] & classes) != 0;
}

[[nodiscard]] inline bool is_break(char c) {
  return c == '\n' || c == '\r';
}
[[nodiscard]] inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace qelt::yaml::chars
