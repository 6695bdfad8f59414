// The gathering step: the settings that shape it (the attempt limit, the
// worker count), the wait for a terminal's first data, and, for the tests
// and the gathering benchmark, all of standard input in one text. Called by
// the run sequence; starts the pump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/input_buffer.h"

namespace qelt::app {

/// QELT_LIMIT_ATTEMPT as an unsigned 32-bit decimal, 1500 when unset; an
/// invalid value is a composed stop.
[[nodiscard]] std::uint32_t read_attempt_limit();

/// QELT_THREADS as a decimal from 1 to max_threads (a larger one counts as
/// max_threads); unset, the processors this process may run on. Anything
/// else is a composed stop.
[[nodiscard]] std::size_t read_thread_count();
inline constexpr std::size_t max_threads = 256;

/// Whether standard input may have data: false when it is a terminal on
/// which nothing came within 50 ms plus attempt_limit ms (at once with a
/// limit of 0). Anything else is waited for by its reader, however long.
[[nodiscard]] bool input_may_come(std::uint32_t attempt_limit);

struct GatheredInput {
  base::InputBuffer text;  // the whole input, in one piece
  bool data_arrived = false;

  [[nodiscard]] std::string_view view() const { return text.view(); }
};

/// All of standard input, after input_may_come. A failed read after data
/// is a composed stop; before any byte, it is no data. Lines are not
/// checked for UTF-8: the search does that.
[[nodiscard]] GatheredInput gather_input(std::uint32_t attempt_limit);

}  // namespace qelt::app
