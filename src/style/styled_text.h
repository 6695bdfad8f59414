// Styled terminal text: a text with optional colours and styles, rendered as
// ECMA-48 SGR escape sequences around it when colouring is on. A value type,
// like fmt's text_style; the screens build, render and drop them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_sink.h"

namespace qelt::style {

/// The eight standard SGR colours, their bright variants, and true colour.
enum class ColorKind : std::uint8_t {
  black,
  red,
  green,
  yellow,
  blue,
  magenta,
  cyan,
  white,
  bright_black,
  bright_red,
  bright_green,
  bright_yellow,
  bright_blue,
  bright_magenta,
  bright_cyan,
  bright_white,
  rgb,
};

class Color {
 public:
  /// A named colour; ColorKind::rgb gives true colour (0, 0, 0).
  explicit constexpr Color(ColorKind kind) : kind_(kind) {}
  static constexpr Color rgb(std::uint8_t red, std::uint8_t green,
                             std::uint8_t blue) {
    Color color(ColorKind::rgb);
    color.red_ = red;
    color.green_ = green;
    color.blue_ = blue;
    return color;
  }

  /// The SGR parameter that sets this colour: "31", "96", "38;2;R;G;B".
  [[nodiscard]] std::string foreground_parameter() const;
  /// "41", "106", "48;2;R;G;B".
  [[nodiscard]] std::string background_parameter() const;

  [[nodiscard]] constexpr bool operator==(const Color&) const = default;

 private:
  [[nodiscard]] std::string parameter(unsigned base, char true_color) const;

  ColorKind kind_;
  std::uint8_t red_ = 0;
  std::uint8_t green_ = 0;
  std::uint8_t blue_ = 0;
};

/// One text style; its value is its bit in a Style set.
enum class StyleBit : std::uint8_t {
  bold = 0x01,
  underline = 0x02,
  reverse = 0x04,
  italic = 0x08,
  blink = 0x10,
  hidden = 0x20,
  dim = 0x40,
  strikethrough = 0x80,
};

struct StyleParameter {
  StyleBit bit;
  std::string_view parameter;
};

/// The order in which the parameters of several styles are written.
inline constexpr std::array<StyleParameter, 8> style_order{{
    {StyleBit::bold, "1"},
    {StyleBit::dim, "2"},
    {StyleBit::underline, "4"},
    {StyleBit::reverse, "7"},
    {StyleBit::italic, "3"},
    {StyleBit::blink, "5"},
    {StyleBit::hidden, "8"},
    {StyleBit::strikethrough, "9"},
}};

/// A set of text styles, eight bits wide.
class Style {
 public:
  constexpr Style() = default;
  explicit constexpr Style(std::uint8_t bits) : bits_(bits) {}

  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
  [[nodiscard]] constexpr bool has(StyleBit bit) const {
    return (bits_ & static_cast<std::uint8_t>(bit)) != 0;
  }
  [[nodiscard]] constexpr Style with(StyleBit bit) const {
    return Style(
        static_cast<std::uint8_t>(bits_ | static_cast<std::uint8_t>(bit)));
  }

  [[nodiscard]] constexpr bool operator==(const Style&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

enum class Alignment { left, right, center };

/// What one formatting call asks of the text part of a styled text; width
/// and precision count characters, never the escape sequences.
struct FieldRequest {
  std::optional<std::size_t> width;
  std::string fill = " ";  // one character, repeated up to the width
  Alignment alignment = Alignment::left;
  std::optional<std::size_t> precision;  // the most characters kept
};

/// A text sink together with the field request of one formatting call.
class FormatOutput {
 public:
  explicit FormatOutput(base::TextSink& sink, FieldRequest request = {})
      : sink_(sink), request_(std::move(request)) {}

  [[nodiscard]] base::TextSink& sink() const { return sink_; }
  [[nodiscard]] const FieldRequest& request() const { return request_; }

 private:
  base::TextSink& sink_;
  FieldRequest request_;
};

/// The four bytes that end every rendered styled text.
inline constexpr std::string_view reset_sequence = "\x1b[0m";

class StyledText {
 public:
  StyledText() = default;
  explicit StyledText(std::string text) : text_(std::move(text)) {}

  [[nodiscard]] StyledText fg(Color color) const;
  [[nodiscard]] StyledText bg(Color color) const;
  [[nodiscard]] StyledText with(StyleBit bit) const;
  [[nodiscard]] StyledText bold() const { return with(StyleBit::bold); }

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::optional<Color>& foreground() const {
    return foreground_;
  }
  [[nodiscard]] const std::optional<Color>& background() const {
    return background_;
  }
  [[nodiscard]] Style style() const { return style_; }

  /// No colour and no style: renders as the bare text whatever the switch.
  [[nodiscard]] bool is_plain() const {
    return !foreground_ && !background_ && style_.empty();
  }

  /// The opening escape sequence; empty when color_on is false or the text
  /// is plain.
  [[nodiscard]] std::string start_sequence(bool color_on) const;

  /// The text with the opening sequence inserted after each reset sequence
  /// it holds, so that this styling resumes after inner rendered pieces.
  [[nodiscard]] std::string reapply_after_resets(bool color_on) const;

  /// Writes the rendered form into output; false as soon as a write is
  /// refused, with nothing written after it.
  [[nodiscard]] bool render(const FormatOutput& output, bool color_on) const;

  /// The rendered form as a fresh text, the bytes a print would write.
  [[nodiscard]] std::string rendered(bool color_on) const;

 private:
  std::string text_;
  std::optional<Color> foreground_;
  std::optional<Color> background_;
  Style style_;
};

/// A styled text holding a copy of text in the true colour (red, green, blue).
[[nodiscard]] StyledText with_rgb(std::string_view text, std::uint8_t red,
                                  std::uint8_t green, std::uint8_t blue);

/// A bold wrapper with no colour around text, often already rendered pieces.
[[nodiscard]] StyledText bold(std::string_view text);

}  // namespace qelt::style
