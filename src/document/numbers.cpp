#include "document/numbers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "base/hex.h"

namespace qelt::document {
namespace {

bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

// The first bytes of "0x", "0o", "+", "~", "null", "true", "false", an
// integer-number text, a special real form and a real-number text.
bool may_begin_non_text(char c) {
  switch (c) {
    case '+':
    case '-':
    case '.':
    case '~':
    case 'n':
    case 't':
    case 'f':
    case 'i':
    case 'N':
      return true;
    default:
      return is_decimal_digit(c);
  }
}

// The pieces of a text that matched the decimal real grammar.
struct DecimalParts {
  std::string_view integer_digits;
  std::string_view fraction_digits;
  std::string_view exponent_digits;  // without its sign
  bool exponent_negative = false;
};

// Splits sign-less text by the decimal grammar: digits with at most one
// point, at least one digit, then an optional exponent.
std::optional<DecimalParts> split_decimal(std::string_view text) {
  DecimalParts parts;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && is_decimal_digit(text[i])) ++i;
  parts.integer_digits = text.substr(0, i);
  if (i < n && text[i] == '.') {
    const std::size_t start = ++i;
    while (i < n && is_decimal_digit(text[i])) ++i;
    parts.fraction_digits = text.substr(start, i - start);
  }
  if (parts.integer_digits.empty() && parts.fraction_digits.empty()) {
    return std::nullopt;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      parts.exponent_negative = text[i] == '-';
      ++i;
    }
    const std::size_t start = i;
    while (i < n && is_decimal_digit(text[i])) ++i;
    parts.exponent_digits = text.substr(start, i - start);
    if (parts.exponent_digits.empty()) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  return parts;
}

std::string_view trim_leading_zeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{}
                                         : digits.substr(first);
}

std::string_view trim_trailing_zeros(std::string_view digits) {
  const std::size_t last = digits.find_last_not_of('0');
  return last == std::string_view::npos ? std::string_view{}
                                        : digits.substr(0, last + 1);
}

// The digit bound turns away long decimals whose digits carry more precision
// than a double could ever be rounded from; it is applied exactly as the
// loading rules state it, on the significant digits and the exponent.
bool within_digit_bound(const DecimalParts& parts) {
  const std::string_view exponent = trim_leading_zeros(parts.exponent_digits);
  if (exponent.size() > 17) return true;
  std::int64_t x = 0;
  for (const char c : exponent) x = x * 10 + (c - '0');
  if (parts.exponent_negative) x = -x;

  std::string_view integer_part = trim_leading_zeros(parts.integer_digits);
  std::string_view fraction_part = trim_trailing_zeros(parts.fraction_digits);
  if (integer_part.empty()) {
    const std::string_view trimmed = trim_leading_zeros(fraction_part);
    x -= static_cast<std::int64_t>(fraction_part.size() - trimmed.size());
    fraction_part = trimmed;
  } else if (fraction_part.empty()) {
    const std::string_view trimmed = trim_trailing_zeros(integer_part);
    x += static_cast<std::int64_t>(integer_part.size() - trimmed.size());
    integer_part = trimmed;
  }
  const auto i = static_cast<std::int64_t>(integer_part.size());
  const auto f = static_cast<std::int64_t>(fraction_part.size());
  const std::int64_t e = x - f;
  const bool rejected = i + f > 0 && x + i >= -326 && x + i <= 310 && e < 0 &&
                        i + f + 17 - e > 375;
  return !rejected;
}

// At most this many decimal digits always fit an int64.
constexpr std::size_t max_short_decimal_digits = 18;

// A text that begins with one of "ntfiN": no integer or decimal can, so
// only five words are not texts.
PlainScalarType type_word(std::string_view text) {
  if (text == "null") return {NodeKind::null, 0, false};
  if (text == "true") return {NodeKind::boolean, 0, true};
  if (text == "false") return {NodeKind::boolean, 0, false};
  if (text == "inf" || text == "NaN") return {NodeKind::real, 0, false};
  return {NodeKind::text, 0, false};
}
}  // namespace

namespace numbers_detail {

std::optional<std::int64_t> parse_integer_digits(std::string_view text,
                                                 int radix) {
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The magnitude is gathered unsigned so that the most negative value,
  // whose magnitude has no positive int64, still fits.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63
               : static_cast<std::uint64_t>(
                     std::numeric_limits<std::int64_t>::max());
  const auto base = static_cast<std::uint64_t>(radix);
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    const int digit = base::hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(digit);
    if (magnitude > (limit - d) / base) return std::nullopt;
    magnitude = magnitude * base + d;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // -(2^63) cannot be negated as an int64; every other magnitude can.
  if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

}  // namespace numbers_detail

bool is_special_real(std::string_view text) {
  static constexpr std::array<std::string_view, 12> forms = {
      ".inf",  ".Inf",  ".INF",  "+.inf", "+.Inf", "+.INF",
      "-.inf", "-.Inf", "-.INF", ".nan",  ".NAN",  "NaN"};
  for (const std::string_view form : forms) {
    if (text == form) return true;
  }
  return false;
}

namespace numbers_detail {

bool is_decimal_real_text(std::string_view unsigned_text) {
  const std::optional<DecimalParts> parts = split_decimal(unsigned_text);
  return parts && within_digit_bound(*parts);
}

}  // namespace numbers_detail

PlainScalarType type_plain_scalar_by_rules(std::string_view text) {
  // Every rule but the last needs its text to begin with one of these
  // bytes; most scalars of a real stream are words and stop here.
  if (text.empty() || !may_begin_non_text(text.front())) {
    return {NodeKind::text, 0, false};
  }
  const auto integer = [](std::int64_t value) {
    return PlainScalarType{NodeKind::integer, value, false};
  };
  if (text.starts_with("0x")) {
    if (const auto value = parse_integer(text.substr(2), 16)) {
      return integer(*value);
    }
  }
  if (text.starts_with("0o")) {
    if (const auto value = parse_integer(text.substr(2), 8)) {
      return integer(*value);
    }
  }
  if (text.starts_with("+")) {
    if (const auto value = parse_integer(text.substr(1), 10)) {
      return integer(*value);
    }
  }
  if (text == "~" || text == "null") return {NodeKind::null, 0, false};
  if (text == "true") return {NodeKind::boolean, 0, true};
  if (text == "false") return {NodeKind::boolean, 0, false};
  if (const auto value = parse_integer(text, 10)) return integer(*value);
  if (is_special_real(text) || is_real_number_text(text)) {
    return {NodeKind::real, 0, false};
  }
  return {NodeKind::text, 0, false};
}

PlainScalarType type_plain_scalar(std::string_view text) {
  using namespace numbers_detail;
  constexpr PlainScalarType as_text{NodeKind::text, 0, false};
  if (text.empty()) return as_text;
  const auto first = static_cast<unsigned char>(text.front());
  switch (plain_byte_classes[first] & begins_mask) {
    case begins_text:
      return as_text;
    case begins_word:
      return type_word(text);
    case begins_tilde:
      return text.size() == 1 ? PlainScalarType{NodeKind::null, 0, false}
                              : as_text;
    default:
      break;
  }
  // A digit, a sign or a point: a byte that no number form holds makes a
  // text, and plain decimal digits short of int64's width an integer.
  std::uint64_t value = 0;
  bool digits_only = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((plain_byte_classes[byte] & within_number) == 0) return as_text;
    const auto digit = static_cast<unsigned>(byte) - '0';
    digits_only = digits_only && digit < 10;
    value = value * 10 + digit;
  }
  if (digits_only && text.size() <= max_short_decimal_digits) {
    return {NodeKind::integer, static_cast<std::int64_t>(value), false};
  }
  return type_plain_scalar_by_rules(text);
}

}  // namespace qelt::document
