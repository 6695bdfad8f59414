#include "app/gather.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <variant>

#include "base/fatal_stop.h"
#include "base/utf8.h"
#include "pipin/channel.h"
#include "pipin/line_pump.h"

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

constexpr std::chrono::milliseconds terminal_first_wait{50};

// On a terminal nobody may ever type: its first data is waited for at most
// 50 ms plus one millisecond per attempt. True when something (data or the
// end of input) is there to read in time.
bool terminal_has_input(std::uint32_t attempt_limit) {
  if (attempt_limit == 0) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + terminal_first_wait +
                                     std::chrono::milliseconds(attempt_limit);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int timeout =
        static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX));
    const int got = ::poll(&ready, 1, timeout);
    if (got > 0) return true;
    if (got < 0 && errno != EINTR) return true;  // the read will tell
  }
}

// What the main thread has learnt from the pump so far.
class Gathering {
 public:
  /// Takes one thing the channel gave.
  void take(pipin::Received received) {
    if (received.status == pipin::ReceiveStatus::empty) return;
    if (received.status == pipin::ReceiveStatus::sender_gone) {
      // The pump always says how it ended; a silent end is a fault of ours.
      base::stop_composed("the line pump ended before the end of input");
    }
    std::visit([this](auto& message) { this->take(message); },
               received.message);
  }
  [[nodiscard]] bool finished() const { return finished_; }
  [[nodiscard]] GatheredInput result() && {
    const bool arrived = !input_.empty();
    return GatheredInput{std::move(input_), arrived};
  }

 private:
  void take(const pipin::LinePiece& piece) {
    assert(piece.offset == lines_end_);
    lines_end_ = piece.offset + piece.length;
  }
  void take(pipin::InputEnd& end) {
    assert(end.input.size() == lines_end_);
    input_ = std::move(end.input);
    finished_ = true;
  }
  void take(const pipin::ReadFailure& failure) {
    // A read that fails before any byte means nothing was sent: the same
    // as an empty input. Once data came, the stream is cut and unusable.
    if (lines_end_ > 0 || failure.after_data) {
      base::stop_composed(failure.message);
    }
    finished_ = true;
  }

  base::InputBuffer input_;
  std::size_t lines_end_ = 0;  // the input holds whole lines up to here
  bool finished_ = false;
};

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

GatheredInput gather_input(std::uint32_t attempt_limit) {
  // Only a terminal has a deadline: a pipe, file or socket is waited for
  // however long its producer takes, as by every filter.
  if (::isatty(STDIN_FILENO) == 1 && !terminal_has_input(attempt_limit)) {
    return GatheredInput{};
  }
  pipin::LineReceiver receiver = pipin::start_line_pump();
  Gathering gathering;
  while (!gathering.finished()) gathering.take(receiver.wait());
  receiver.release();
  return std::move(gathering).result();
}

}  // namespace qelt::app
