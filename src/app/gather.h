// The gathering step: the settings that shape it (the attempt limit, the
// worker count) and the wait for a terminal's first data. Called by the run
// sequence before it starts the pump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelt::app {

/// QELT_LIMIT_ATTEMPT as an unsigned 32-bit decimal, 1500 when unset; an
/// invalid value is a composed stop.
[[nodiscard]] std::uint32_t read_attempt_limit();

/// QELT_THREADS as a decimal from 1 to max_threads (a larger one counts as
/// max_threads); unset, the processors this process may run on (at most 6
/// unless standard input is a regular file). Anything else is a composed
/// stop.
[[nodiscard]] std::size_t read_thread_count();
inline constexpr std::size_t max_threads = 256;

/// The processors this process may run on, from 1 to max_threads.
[[nodiscard]] std::size_t processors_at_hand();

/// Whether standard input may have data: false when it is a terminal on
/// which nothing came within 50 ms plus attempt_limit ms (at once with a
/// limit of 0). Anything else is waited for by its reader, however long.
[[nodiscard]] bool input_may_come(std::uint32_t attempt_limit);

}  // namespace qelt::app
