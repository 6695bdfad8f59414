// The failure hook: decides what the user sees of a fatal stop. Installed
// first thing by the run sequence; prints the failure screen for a fixed
// message, and for a composed one nothing but the line QELT_VERBOSE asks.
#pragma once

#include <string>
#include <string_view>

#include "base/fatal_stop.h"
#include "screens/help.h"

namespace qelt::screens {

/// The blank line, the error line and the blank line after it.
[[nodiscard]] Prints error_prints(std::string_view message, bool color_on);

/// Everything the hook prints for stop; empty for a composed stop and for a
/// fixed message shorter than two bytes.
[[nodiscard]] Prints failure_prints(const base::FatalStop& stop, bool color_on);

void print_error(std::string_view message);

/// What the hook writes to standard error for stop when QELT_VERBOSE asks:
/// "qelt: ", where and what went wrong, and "\n"; empty for a fixed stop,
/// which has its screen.
[[nodiscard]] std::string verbose_line(const base::FatalStop& stop);

/// A refused write of the screen raises a composed stop from inside the
/// hook; a composed stop prints nothing, and writes its verbose line to
/// standard error when QELT_VERBOSE is set and not "0".
void failure_hook(const base::FatalStop& stop);

}  // namespace qelt::screens
