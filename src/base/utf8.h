// UTF-8 validation for arguments, environment values and input lines, and
// the byte-order mark. Runs of ASCII go 128 bytes a step (32 at once with
// AVX2, else 16), other text 16 at a time, unless base::set_wide_scans
// turns that off.
#pragma once

#include <cstddef>
#include <string_view>

namespace qelt::base {

/// U+FEFF in UTF-8, which may stand only where a stream or document begins.
inline constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

/// Whether byte begins a character: any byte but a continuation byte
/// (10xxxxxx), so that any bytes, well-formed UTF-8 or not, get a count.
[[nodiscard]] constexpr bool starts_character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
}

/// The characters of text, counted by the bytes that begin them.
[[nodiscard]] constexpr std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += starts_character(byte) ? 1u : 0u;
  return count;
}

/// True when text is well-formed UTF-8: no overlong forms, no surrogates,
/// nothing above U+10FFFF, no cut sequence at the end.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

/// Length of the longest prefix of text that is well-formed UTF-8 made of
/// whole characters.
[[nodiscard]] std::size_t valid_utf8_prefix(std::string_view text);

}  // namespace qelt::base
