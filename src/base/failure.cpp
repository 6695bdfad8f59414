/*
 * Turns a failure into the one line a user reads, and a byte offset into the line and column that
 * a failure can carry. The functions share no state.
 */
#include "base/failure.h"

#include "base/utf8.h"

namespace qelt::base {
namespace {

const char* kind_text(FailureKind kind) {
  switch (kind) {
    case FailureKind::bad_arguments:
      return "bad arguments";
    case FailureKind::no_data:
      return "no data";
    case FailureKind::no_match:
      return "no match";
    case FailureKind::malformed_input:
      return "malformed YAML";
    case FailureKind::invalid_utf8:
      return "invalid UTF-8";
    case FailureKind::nesting_too_deep:
      return "nesting too deep";
    case FailureKind::alias_budget:
      return "alias budget exceeded";
    case FailureKind::output_budget:
      return "output budget exceeded";
    case FailureKind::read_failed:
      return "read failed";
    case FailureKind::write_failed:
      return "write failed";
    case FailureKind::bad_setting:
      return "bad setting";
    case FailureKind::out_of_memory:
      return "out of memory";
    // With no default label, a compiler can warn of a kind left out.
    case FailureKind::internal:
      break;
  }
  return "internal error";
}

}  // namespace

TextPlace place_in(std::string_view text, std::size_t offset) {
  TextPlace place;
  std::size_t line_start = 0;
  for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
    const char byte = text[at];
    if (byte == '\n' ||
        (byte == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
      ++place.line;
      line_start = at + 1;
    }
  }
  // line_start is never past offset or the end of text, so substr cannot throw; an offset past the
  // end counts up to the end.
  place.column =
      count_characters(text.substr(line_start, offset - line_start)) + 1;
  return place;
}

std::string describe(const Failure& failure) {
  std::string text;
  if (failure.line > 0) {
    text = "line " + std::to_string(failure.line) + ", column " +
           std::to_string(failure.column) + ": ";
  }
  text += kind_text(failure.kind);
  if (!failure.detail.empty()) text += ": " + failure.detail;
  return text;
}

}  // namespace qelt::base
