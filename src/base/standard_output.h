// Writes to standard output, the program's only output. Used by the screens
// and the match printer; each call is one print.
#pragma once

#include <string_view>

namespace qelt::base {

/// Writes all of text to descriptor 1, retrying interrupted and partial
/// writes, and waiting out a non-blocking one that is full. A descriptor that
/// is not open at all counts every write as done; any other failed write gives
/// false.
[[nodiscard]] bool print_stdout(std::string_view text);

/// print_stdout, with a failed write raised as a composed stop that carries
/// the system's reason.
void print_or_stop(std::string_view text);

}  // namespace qelt::base
