// How a scalar's written form becomes its text: escapes of double-quoted
// scalars, line folding and the block scalars' chomping. Used by the reader's
// scanners, which find the pieces; these only append to a text they borrow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelt::reader {

/// Appends the UTF-8 form of a code point; false for a surrogate or a value
/// beyond U+10FFFF, which no UTF-8 text can hold.
[[nodiscard]] bool append_utf8(std::string& out, std::uint32_t code_point);

/// Decodes the escape whose letter p points at (just after the backslash)
/// and appends it; advances p past it. False for an unknown or short escape.
/// The escaped line break is the scanner's business, not handled here.
[[nodiscard]] bool append_escape(const char*& p, const char* end,
                                 std::string& out);

/// Removes the blanks at the end of out, but none before position floor.
void trim_trailing_blanks(std::string& out, std::size_t floor);

/// Appends what a folded line break becomes: a space when no empty line
/// follows it, else one line feed per empty line.
void append_folded_break(std::string& out, std::size_t empty_lines);

enum class Chomping : std::uint8_t { strip, clip, keep };

/// Builds a literal or folded block scalar's text from its lines, given
/// one at a time without their indentation and line break.
class BlockScalarText {
 public:
  BlockScalarText(std::string& out, bool folded) : out_(out), folded_(folded) {}

  void add_empty_line() { ++empty_lines_; }
  /// A line that a line break ends.
  void add_line(std::string_view content);
  /// The last line, which the end of the input ends: it stands in for the
  /// line break, and there is then none to keep.
  void add_last_line(std::string_view content) {
    add_line(content);
    last_broken_ = false;
  }
  void finish(Chomping chomping);

 private:
  std::string& out_;
  bool folded_;
  bool any_line_ = false;
  bool last_spaced_ = false;     // the last line began with a blank
  bool last_broken_ = true;      // a line break ended the last line
  std::size_t empty_lines_ = 0;  // since the last line
};

}  // namespace qelt::reader
