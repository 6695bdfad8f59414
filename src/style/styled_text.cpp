/*
 * Builds SGR-styled text and writes it to a sink. The setters fg, bg and with each return a
 * changed copy, so a chain of calls ends in one value, whose colours and style bits start_sequence
 * turns into a single escape sequence. Output goes through render, which writes that sequence, the
 * text by way of write_field, and the reset; rendered runs it against a buffer of its own. The
 * colouring decision is not looked up here: callers pass it as color_on.
 */
#include "style/styled_text.h"

#include "base/utf8.h"

namespace qelt::style {
namespace {

using base::count_characters;
using base::starts_character;

// The longest prefix of text holding at most limit characters.
std::string_view cut_to(std::string_view text, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!starts_character(text[at])) continue;
    // The cut falls only where a further character starts, so a multi-byte one is never split:
    // with limit 2, "aéb" is cut at byte 3.
    if (seen == limit) return text.substr(0, at);
    ++seen;
  }
  return text;
}

std::string fill_run(const std::string& fill, std::size_t count) {
  std::string run;
  run.reserve(fill.size() * count);
  for (std::size_t i = 0; i < count; ++i) run += fill;
  return run;
}

// Writes text cut to the precision and filled to the width of request.
bool write_field(base::TextSink& sink, std::string_view text,
                 const FieldRequest& request) {
  // Cutting comes before measuring, so the padding is worked out from the text that is kept.
  if (request.precision) text = cut_to(text, *request.precision);
  const std::size_t length = count_characters(text);
  const std::size_t width = request.width.value_or(0);
  // The width is a minimum. Returning here also keeps the unsigned subtraction below from wrapping
  // round.
  if (width <= length) return sink.append(text);
  const std::size_t padding = width - length;
  std::size_t before = 0;
  if (request.alignment == Alignment::right) before = padding;
  // An odd padding puts its extra fill behind the text: width 8 around 5 characters leaves 3, 1
  // before and 2 after.
  if (request.alignment == Alignment::center) before = padding / 2;
  const std::size_t after = padding - before;
  if (before > 0 && !sink.append(fill_run(request.fill, before))) return false;
  if (!sink.append(text)) return false;
  if (after > 0 && !sink.append(fill_run(request.fill, after))) return false;
  return true;
}

}  // namespace

std::string Color::parameter(unsigned base, char true_color) const {
  if (kind_ == ColorKind::rgb) {
    std::string text{true_color, '8', ';', '2', ';'};
    text += std::to_string(red_) + ';' + std::to_string(green_) + ';' +
            std::to_string(blue_);
    return text;
  }
  // Bright kinds follow the eight standard ones and take codes 60 higher.
  const auto index = static_cast<unsigned>(kind_);
  // Relies on the order of ColorKind: bright_red has index 9, so base 30 gives 30 + 60 + 1 = 91
  // and base 40 gives 101.
  const unsigned code = index < 8 ? base + index : base + 60 + (index - 8);
  return std::to_string(code);
}

std::string Color::foreground_parameter() const {
  return parameter(30, '3');
}

std::string Color::background_parameter() const {
  return parameter(40, '4');
}

StyledText StyledText::fg(Color color) const {
  StyledText copy = *this;
  copy.foreground_ = color;
  return copy;
}

StyledText StyledText::bg(Color color) const {
  StyledText copy = *this;
  copy.background_ = color;
  return copy;
}

StyledText StyledText::with(StyleBit bit) const {
  StyledText copy = *this;
  copy.style_ = style_.with(bit);
  return copy;
}

std::string StyledText::start_sequence(bool color_on) const {
  // Past this return at least one parameter is written; an empty list, "\x1b[m", would itself act
  // as a reset.
  if (!color_on || is_plain()) return {};
  std::string sequence = "\x1b[";
  // Tells whether a parameter already stands, so that ';' goes only between two: bold red on blue
  // gives "\x1b[1;44;31m".
  bool any = false;
  for (const StyleParameter& entry : style_order) {
    if (!style_.has(entry.bit)) continue;
    if (any) sequence += ';';
    sequence += entry.parameter;
    any = true;
  }
  if (background_) {
    if (any) sequence += ';';
    sequence += background_->background_parameter();
    any = true;
  }
  if (foreground_) {
    if (any) sequence += ';';
    sequence += foreground_->foreground_parameter();
  }
  sequence += 'm';
  return sequence;
}

std::string StyledText::reapply_after_resets(bool color_on) const {
  if (!color_on || is_plain()) return text_;
  const std::string opening = start_sequence(true);
  std::string result;
  std::size_t copied = 0;
  std::size_t found = text_.find(reset_sequence);
  while (found != std::string::npos) {
    const std::size_t after = found + reset_sequence.size();
    // The copied piece includes the reset itself, so the opening sequence lands right behind it.
    result.append(text_, copied, after - copied);
    result += opening;
    copied = after;
    found = text_.find(reset_sequence, after);
  }
  // Each reset found moves copied at least four bytes on, so zero means there was none.
  if (copied == 0) return text_;
  result.append(text_, copied);
  return result;
}

bool StyledText::render(const FormatOutput& output, bool color_on) const {
  base::TextSink& sink = output.sink();
  if (!color_on || is_plain()) {
    return write_field(sink, text_, output.request());
  }
  // The && chain fixes the order and stops at the first refused write.
  return sink.append(start_sequence(true)) &&
         write_field(sink, reapply_after_resets(true), output.request()) &&
         sink.append(reset_sequence);
}

std::string StyledText::rendered(bool color_on) const {
  base::OutputBuffer buffer;
  // An OutputBuffer takes every piece.
  [[maybe_unused]] const bool written = render(FormatOutput(buffer), color_on);
  return std::move(buffer.text());
}

StyledText with_rgb(std::string_view text, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
  return StyledText(std::string(text)).fg(Color::rgb(red, green, blue));
}

StyledText bold(std::string_view text) {
  return StyledText(std::string(text)).bold();
}

}  // namespace qelt::style
