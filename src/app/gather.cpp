#include "app/gather.h"

#include <cstdlib>
#include <optional>

#include "base/fatal_stop.h"
#include "base/utf8.h"

namespace qelt::app {
namespace {

constexpr std::string_view default_attempt_limit = "1500";

// An optional single "+", then one or more ASCII digits, at most 4294967295.
std::optional<std::uint32_t> parse_attempt_limit(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    // Checked per digit, so no run of digits can overflow the 64-bit sum.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t read_attempt_limit() {
  std::string_view text = default_attempt_limit;
  if (const char* value = std::getenv("QELT_LIMIT_ATTEMPT")) {
    // A value that is not UTF-8 counts as unset.
    if (base::is_valid_utf8(value)) text = value;
  }
  const std::optional<std::uint32_t> limit = parse_attempt_limit(text);
  if (!limit) {
    base::stop_composed("QELT_LIMIT_ATTEMPT is not an unsigned 32-bit decimal");
  }
  return *limit;
}

GatheredInput gather_input(std::uint32_t /*attempt_limit*/) {
  return {};
}

}  // namespace qelt::app
