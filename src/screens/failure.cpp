#include "screens/failure.h"

#include <iterator>

#include "screens/pieces.h"
#include "style/color_switch.h"
#include "style/styled_text.h"

namespace qelt::screens {
namespace {

using style::Color;
using style::StyledText;

constexpr Color error_word_color = Color::rgb(175, 37, 21);
constexpr Color error_message_color = Color::rgb(210, 99, 86);

// A composed stop (a failed read, parse or write, an invalid setting) is
// told by the exit status alone.
bool shows_screen(const base::FatalStop& stop) {
  return stop.kind() == base::StopKind::fixed && stop.message().size() >= 2;
}

void append(Prints& prints, Prints block) {
  prints.insert(prints.end(), std::make_move_iterator(block.begin()),
                std::make_move_iterator(block.end()));
}

}  // namespace

Prints error_prints(std::string_view message, bool color_on) {
  const std::string word =
      StyledText("error").fg(error_word_color).rendered(color_on);
  const std::string line =
      concat({" ", style::bold(word).rendered(color_on), " : ",
              StyledText(std::string(message))
                  .fg(error_message_color)
                  .rendered(color_on),
              "\n"});
  return {"\n", line, "\n"};
}

Prints failure_prints(const base::FatalStop& stop, bool color_on) {
  if (!shows_screen(stop)) return {};
  Prints prints = header_prints(program_name, program_version, program_licence,
                                program_author, color_on);
  append(prints, error_prints(stop.message(), color_on));
  if (stop.message() == no_match_message) return prints;
  append(prints, usage_prints(color_on));
  prints.emplace_back("\n");
  return prints;
}

void print_error(std::string_view message) {
  print_all(error_prints(message, style::color_switch().is_on()));
}

void failure_hook(const base::FatalStop& stop) {
  if (!shows_screen(stop)) return;
  // The first stop may come before any styled text: the decision is made
  // here then.
  const bool color_on = style::color_switch().is_on();
  print_all(failure_prints(stop, color_on));
}

}  // namespace qelt::screens
