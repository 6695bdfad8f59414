// The number texts qelt recognises and the typing of untagged plain scalars.
// Used by the loader to type scalars and by the writer to decide which texts
// must be quoted so that they load back as texts. Pure functions, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/node.h"

namespace qelt::document {

/// The value of an integer-number text in radix 8, 10 or 16: one optional
/// sign, one or more digits of that radix, nothing else, within int64.
[[nodiscard]] std::optional<std::int64_t> parse_integer(std::string_view text,
                                                        int radix);

/// One of the twelve special real forms (".inf", "-.INF", ".nan", "NaN"...).
[[nodiscard]] bool is_special_real(std::string_view text);

/// The real-number grammar (sign; "inf" or "NaN"; or a decimal number with
/// an optional exponent), minus the long decimals that the digit bound
/// rejects.
[[nodiscard]] bool is_real_number_text(std::string_view text);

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

/// The kind alone; a text whose plain form is not NodeKind::text needs
/// quotes to load back as a text.
[[nodiscard]] inline NodeKind plain_scalar_kind(std::string_view text) {
  return type_plain_scalar(text).kind;
}

}  // namespace qelt::document
