// Hexadecimal digits, as YAML escapes, tag escapes and the integer reader
// spell them; for the reader, the number rules and the event tools.
#pragma once

namespace qelt::base {

/// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other
/// byte.
[[nodiscard]] constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[nodiscard]] constexpr bool is_hex_digit(char c) {
  return hex_digit_value(c) >= 0;
}

}  // namespace qelt::base
