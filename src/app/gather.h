// The attempt limit and the gathering of standard input into one input
// text. Called by the run sequence; starts the line pump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelt::app {

/// QELT_LIMIT_ATTEMPT as an unsigned 32-bit decimal, 1500 when unset; an
/// invalid value is a composed stop.
[[nodiscard]] std::uint32_t read_attempt_limit();

struct GatheredInput {
  std::string text;  // placeholder until the gathering lands
  bool data_arrived = false;

  [[nodiscard]] std::string_view view() const { return text; }
};

[[nodiscard]] GatheredInput gather_input(std::uint32_t attempt_limit);

}  // namespace qelt::app
