// The attempt limit and the gathering of standard input into one input
// text. Called by the run sequence; starts the line pump and owns what it
// gathered.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/input_buffer.h"

namespace qelt::app {

/// QELT_LIMIT_ATTEMPT as an unsigned 32-bit decimal, 1500 when unset; an
/// invalid value is a composed stop.
[[nodiscard]] std::uint32_t read_attempt_limit();

struct GatheredInput {
  base::InputBuffer text;  // the whole input, in one piece
  bool data_arrived = false;

  [[nodiscard]] std::string_view view() const { return text.view(); }
};

/// Gathers standard input to its end. On a terminal the first data is
/// waited for at most 50 ms plus attempt_limit ms (none with a limit of 0);
/// anything else is waited for however long. A failed read or a line that
/// is not UTF-8 after data came is a composed stop; before any byte, it is
/// no data.
[[nodiscard]] GatheredInput gather_input(std::uint32_t attempt_limit);

}  // namespace qelt::app
