#include "screens/failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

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
// told by the exit status alone, and by one line on request.
bool shows_screen(const base::FatalStop& stop) {
  return stop.kind() == base::StopKind::fixed && stop.message().size() >= 2;
}

// QELT_VERBOSE set, and not to "0". Standard error is written on request
// only: scripts may rely on an empty one.
bool verbose_requested() {
  const char* value = std::getenv("QELT_VERBOSE");
  return value != nullptr && std::string_view(value) != "0";
}

// One write, so that the line stays whole beside other writers; a standard
// error that refuses it has nowhere else to be told.
void write_standard_error(std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t written =
        ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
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
  if (stop.failure().kind == base::FailureKind::no_match) return prints;
  append(prints, usage_prints(color_on));
  prints.emplace_back("\n");
  return prints;
}

void print_error(std::string_view message) {
  print_all(error_prints(message, style::color_switch().is_on()));
}

std::string verbose_line(const base::FatalStop& stop) {
  if (stop.kind() != base::StopKind::composed) return {};
  std::string line = "qelt: " + base::describe(stop.failure());
  // One line, whatever a detail holds.
  for (char& byte : line) {
    if (byte == '\n' || byte == '\r') byte = ' ';
  }
  return line + "\n";
}

void failure_hook(const base::FatalStop& stop) {
  if (stop.kind() == base::StopKind::composed) {
    if (verbose_requested()) write_standard_error(verbose_line(stop));
    return;
  }
  if (!shows_screen(stop)) return;
  // The first stop may come before any styled text: the decision is made
  // here then.
  const bool color_on = style::color_switch().is_on();
  print_all(failure_prints(stop, color_on));
}

}  // namespace qelt::screens
