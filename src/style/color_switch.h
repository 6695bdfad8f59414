// The colouring decision: made once per process, on first use, from
// CLICOLOR, NO_COLOR, CLICOLOR_FORCE and whether standard output is a
// terminal. The only reader of those variables; styled texts ask it.
#pragma once

namespace qelt::style {

enum class Forced { unset, on, off };

struct ColorSwitch {
  bool terminal_color = false;    // by CLICOLOR and the terminal test
  Forced forced = Forced::unset;  // by CLICOLOR_FORCE or NO_COLOR

  [[nodiscard]] bool is_on() const {
    return forced == Forced::unset ? terminal_color : forced == Forced::on;
  }
};

/// The process-wide decision; the first call makes it, under a once-only
/// guard, and later changes of the environment or of descriptor 1 are not
/// seen.
[[nodiscard]] const ColorSwitch& color_switch();

}  // namespace qelt::style
