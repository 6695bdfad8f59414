#include "style/color_switch.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/utf8.h"

namespace qelt::style {
namespace {

// A value that is not valid UTF-8 counts as if the variable were absent.
std::optional<std::string_view> read_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Only the one byte "0" switches off; "00", " 0" and "" do not.
bool is_zero(const std::optional<std::string_view>& value) {
  return value && *value == "0";
}

ColorSwitch decide() {
  ColorSwitch decision;
  const auto clicolor = read_variable("CLICOLOR");
  // CLICOLOR=0 settles it without asking the terminal.
  decision.terminal_color = !is_zero(clicolor) && ::isatty(STDOUT_FILENO) == 1;
  const auto no_color = read_variable("NO_COLOR");
  const auto force = read_variable("CLICOLOR_FORCE");
  if (force && !is_zero(force)) {
    decision.forced = Forced::on;
  } else if (no_color) {
    decision.forced = Forced::off;
  }
  return decision;
}

}  // namespace

const ColorSwitch& color_switch() {
  static std::once_flag once;
  static ColorSwitch decision;
  std::call_once(once, [] { decision = decide(); });
  return decision;
}

}  // namespace qelt::style
