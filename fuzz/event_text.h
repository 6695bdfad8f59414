// Helpers over the two texts fuzz_differential compares: events in the
// yaml-test-suite notation, one a line, and the YAML input with places
// given as line and column. Used by known_differences.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::fuzz {

/// The lines of text, without their line feeds.
[[nodiscard]] std::vector<std::string_view> lines_of(std::string_view text);

struct ScalarLine {
  char style;             // : ' " | >
  std::string_view tag;   // as shown, brackets included; empty when none
  std::string_view text;  // escaped as shown
};

/// The parts of a "=VAL" line, or nullopt for any other line.
[[nodiscard]] std::optional<ScalarLine> scalar_of(std::string_view line);

[[nodiscard]] bool is_block_scalar(std::string_view line);

/// Whether every document's root in events is a collection (and there is
/// a document).
[[nodiscard]] bool root_is_a_collection(std::string_view events);

/// The deepest nesting of collections in events.
[[nodiscard]] std::size_t depth_of(std::string_view events);

/// The tags shown in events, brackets included.
[[nodiscard]] std::vector<std::string_view> tags_of(std::string_view events);

/// The bytes of input from the place that line and column (in bytes, from
/// 1, past a byte-order mark that begins the input) name; empty when there
/// is no such place.
[[nodiscard]] std::string_view at_place(std::string_view input,
                                        std::uint64_t line,
                                        std::uint64_t column);

/// The lines of a YAML text, split at "\r\n", "\r" and "\n".
[[nodiscard]] std::vector<std::string_view> input_lines_of(
    std::string_view input);

/// What comes before place (a tail of input) on its line.
[[nodiscard]] std::string_view line_before(std::string_view input,
                                           std::string_view place);

/// The number of spaces that begin line.
[[nodiscard]] std::size_t indentation_of(std::string_view line);

/// text without each occurrence of part.
[[nodiscard]] std::string without(std::string_view text, std::string_view part);

}  // namespace qelt::fuzz
