// The number texts qelt recognises and the typing of untagged plain scalars.
// Used by the loader to type scalars and by the writer to decide which texts
// must be quoted so that they load back as texts. Pure functions, no state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/hex.h"
#include "document/node.h"

namespace qelt::document {
namespace numbers_detail {

// What a byte tells the typing of a plain scalar: as its first byte, the
// only forms the text may take; anywhere, whether a number form holds it.
enum : std::uint8_t {
  begins_text = 0,    // a text whatever follows
  begins_word = 1,    // "null", "true", "false", "inf", "NaN" or a text
  begins_tilde = 2,   // "~" or a text
  begins_number = 3,  // a digit, a sign or a point: every other rule
  begins_mask = 3,
  // The bytes of the integer forms (sign, hex digits, "0x", "0o") and of
  // the real ones ("inf", "NaN", the special forms, the decimal grammar).
  within_number = 4,
};

constexpr std::array<std::uint8_t, 256> make_plain_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (const char c : std::string_view("ntfiN")) {
    classes[static_cast<unsigned char>(c)] = begins_word;
  }
  classes['~'] = begins_tilde;
  for (const char c : std::string_view("0123456789+-.")) {
    classes[static_cast<unsigned char>(c)] = begins_number;
  }
  for (const char c : std::string_view("0123456789abcdefABCDEF+-.xoinINF")) {
    classes[static_cast<unsigned char>(c)] |= within_number;
  }
  return classes;
}

inline constexpr std::array<std::uint8_t, 256> plain_byte_classes =
    make_plain_byte_classes();

// Whether a text that begins with one of "ntfiN" is one of the five words
// that are not texts; no integer or decimal begins so.
[[nodiscard]] inline bool is_typed_word(std::string_view text) {
  switch (text.size()) {
    case 3:
      return text == "inf" || text == "NaN";
    case 4:
      return text == "null" || text == "true";
    case 5:
      return text == "false";
    default:
      return false;
  }
}

// parse_integer once its first digit is known to be one of the radix.
[[nodiscard]] std::optional<std::int64_t> parse_integer_digits(
    std::string_view text, int radix);

// is_real_number_text of a sign-less text that begins with a digit or a
// point: the decimal grammar and its digit bound.
[[nodiscard]] bool is_decimal_real_text(std::string_view unsigned_text);

[[nodiscard]] inline std::string_view without_sign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace numbers_detail

// The two number tests below are asked of nearly every text written, most
// of them words: their first byte turns those away inline.

/// The value of an integer-number text in radix 8, 10 or 16: one optional
/// sign, one or more digits of that radix, nothing else, within int64.
[[nodiscard]] inline std::optional<std::int64_t> parse_integer(
    std::string_view text, int radix) {
  const std::string_view digits = numbers_detail::without_sign(text);
  if (digits.empty()) return std::nullopt;
  const int first = base::hex_digit_value(digits.front());
  if (first < 0 || first >= radix) return std::nullopt;
  return numbers_detail::parse_integer_digits(text, radix);
}

/// One of the twelve special real forms (".inf", "-.INF", ".nan", "NaN"...).
[[nodiscard]] bool is_special_real(std::string_view text);

/// The real-number grammar (sign; "inf" or "NaN"; or a decimal number with
/// an optional exponent), minus the long decimals that the digit bound
/// rejects.
[[nodiscard]] inline bool is_real_number_text(std::string_view text) {
  const std::string_view rest = numbers_detail::without_sign(text);
  if (rest.empty()) return false;
  const char first = rest.front();
  if ((first >= '0' && first <= '9') || first == '.') {
    return numbers_detail::is_decimal_real_text(rest);
  }
  return rest == "inf" || rest == "NaN";
}

/// What an untagged plain scalar holding text loads as: its kind, and its
/// value when it is an integer or a boolean.
struct PlainScalarType {
  NodeKind kind = NodeKind::text;
  std::int64_t integer = 0;
  bool boolean = false;
};

[[nodiscard]] PlainScalarType type_plain_scalar(std::string_view text);

/// The same typing by every rule in turn, without the shortcuts that settle
/// most texts from their bytes alone; the two always agree.
[[nodiscard]] PlainScalarType type_plain_scalar_by_rules(std::string_view text);

/// Whether a plain scalar holding text is a text at a glance, as most
/// are: by its first byte, or as a word that begins like "null", "true",
/// "false", "inf" or "NaN" and is none of them. The empty text is not.
[[nodiscard]] inline bool is_text_at_a_glance(std::string_view text) {
  using namespace numbers_detail;
  if (text.empty()) return false;
  switch (plain_byte_classes[static_cast<unsigned char>(text.front())] &
          begins_mask) {
    case begins_text:
      return true;
    case begins_word:
      return !is_typed_word(text);
    default:
      return false;
  }
}

/// The kind alone; a text whose plain form is not NodeKind::text needs
/// quotes to load back as a text.
[[nodiscard]] inline NodeKind plain_scalar_kind(std::string_view text) {
  if (is_text_at_a_glance(text)) return NodeKind::text;
  return type_plain_scalar(text).kind;
}

}  // namespace qelt::document
