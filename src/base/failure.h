// What went wrong, as a value: a kind that code decides by, and a place and
// a detail that only tell the user. Made by the reader, the loader, the
// pump, the settings and the search; carried up to the run sequence, which
// raises it as a fatal stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qelt::base {

enum class FailureKind : std::uint8_t {
  // Fixed-message stops: each has its failure screen.
  bad_arguments,
  no_data,
  no_match,
  // Composed-message stops: told by the status, and by the QELT_VERBOSE line.
  malformed_input,  // the reader or the loader refused the YAML
  invalid_utf8,     // in the input, an argument or a setting
  nesting_too_deep,
  alias_budget,
  output_budget,
  read_failed,
  write_failed,
  bad_setting,
  out_of_memory,
  internal,  // a fault of the program's own
};

/// One failure. line and column are 1-based, counted from the start of the
/// whole stream, the column in characters; line 0: the failure has no place
/// in the input.
struct Failure {
  FailureKind kind = FailureKind::internal;
  std::string detail;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  Failure() = default;
  Failure(FailureKind failure_kind, std::string what, std::uint64_t at_line = 0,
          std::uint64_t at_column = 0)
      : kind(failure_kind),
        detail(std::move(what)),
        line(at_line),
        column(at_column) {}
};

/// A place in a text: 1-based line and column, the column in characters.
struct TextPlace {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

/// Where byte offset of text is. A line break is a line feed, a carriage
/// return and line feed, or a carriage return alone, as YAML has it.
[[nodiscard]] TextPlace place_in(std::string_view text, std::size_t offset);

/// The failure as the user reads it, one line without its line break: where
/// it is (when it has a place) and what went wrong.
[[nodiscard]] std::string describe(const Failure& failure);

}  // namespace qelt::base
