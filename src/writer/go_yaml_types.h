// What Go's YAML readers (go-yaml v2, kubectl's; go-yaml v3, kustomize's)
// make of an untagged plain scalar: whether it comes back as that text. The
// document writer quotes a text that would not. Pure functions.
#pragma once

#include <array>
#include <string_view>

namespace qelt::writer {

namespace detail {

// Texts whose first byte is none of these are strings to both readers;
// most texts stop at this table, in the caller.
inline constexpr std::array<bool, 256> go_yaml_typed_starts = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("0123456789+-.yYnNtTfFoO~<")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

/// go_yaml_reads_as_text for a text that starts with one of those bytes.
[[nodiscard]] bool go_yaml_reads_typed_start_as_text(std::string_view text);

}  // namespace detail

/// Whether both go-yaml v2 and v3 read the plain scalar holding text as a
/// string equal to text (v3 also types "<<" as a merge key: not a text).
[[nodiscard]] inline bool go_yaml_reads_as_text(std::string_view text) {
  if (text.empty()) return false;  // null
  if (!detail::go_yaml_typed_starts[static_cast<unsigned char>(text[0])]) {
    return true;
  }
  return detail::go_yaml_reads_typed_start_as_text(text);
}

}  // namespace qelt::writer
