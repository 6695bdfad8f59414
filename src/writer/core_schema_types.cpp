/*
 * Matches a plain scalar against the number forms by hand and never computes a value, so no length
 * can overflow. The prefixed forms are settled first, then the special reals; what remains loses
 * its sign and goes to is_decimal, which consumes it from the front.
 */
#include "writer/core_schema_types.h"

#include <cstddef>
#include <string_view>

#include "base/hex.h"

namespace qelt::writer {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_octal_digit(char c) {
  return c >= '0' && c <= '7';
}

// Whether text is one or more characters, each taken by is_kind.
template <class Predicate>
bool all_of_kind(std::string_view text, Predicate is_kind) {
  // Without this a bare "0x" or an exponent with no digits, as in "1e", would pass.
  if (text.empty()) return false;
  for (const char c : text) {
    if (!is_kind(c)) return false;
  }
  return true;
}

// The digits at the start of text, taken off it; how many there were.
std::size_t take_digits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && is_digit(text[count])) ++count;
  text.remove_prefix(count);
  return count;
}

// (\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, the sign taken off before.
bool is_decimal(std::string_view text) {
  const std::size_t whole = take_digits(text);
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    const std::size_t fraction = take_digits(text);
    // Digits may be absent on one side of the point only: "1." and ".5" pass, "." does not.
    if (whole == 0 && fraction == 0) return false;
  } else if (whole == 0) {
    return false;
  }
  if (text.empty()) return true;
  if (text.front() != 'e' && text.front() != 'E') return false;
  text.remove_prefix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  return all_of_kind(text, is_digit);
}

}  // namespace

bool core_schema_reads_as_number(std::string_view text) {
  if (text.starts_with("0o"))
    return all_of_kind(text.substr(2), is_octal_digit);
  if (text.starts_with("0x"))
    return all_of_kind(text.substr(2), base::is_hex_digit);
  // Tested before the sign is dropped, so "-.nan" is no number while "-.inf" is.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  if (text == ".inf" || text == ".Inf" || text == ".INF") return true;
  return is_decimal(text);
}

}  // namespace qelt::writer
