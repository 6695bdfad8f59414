// The failure hook: decides what the user sees of a fatal stop. Installed
// first thing by the run sequence; prints the failure screen for a fixed
// message and nothing for a composed one.
#pragma once

#include <string_view>

#include "base/fatal_stop.h"
#include "screens/help.h"

namespace qelt::screens {

/// The one fixed message whose screen leaves out the usage block.
inline constexpr std::string_view no_match_message =
    "no match found for specified pattern";

/// The blank line, the error line and the blank line after it.
[[nodiscard]] Prints error_prints(std::string_view message, bool color_on);

/// Everything the hook prints for stop; empty for a composed stop and for a
/// fixed message shorter than two bytes.
[[nodiscard]] Prints failure_prints(const base::FatalStop& stop, bool color_on);

void print_error(std::string_view message);

/// A refused write raises a composed stop from inside the hook.
void failure_hook(const base::FatalStop& stop);

}  // namespace qelt::screens
