#include "app/gather.h"

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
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

constexpr std::chrono::milliseconds first_wait{50};
constexpr std::chrono::milliseconds attempt_pause{1};

// What the main thread has learnt from the pump so far.
class Gathering {
 public:
  /// Takes one thing the channel gave.
  void take(pipin::Received received) {
    if (received.status == pipin::ReceiveStatus::empty) return;
    if (received.status == pipin::ReceiveStatus::sender_gone) {
      base::stop_composed("the line pump ended before the end of input");
    }
    std::visit([this](auto& message) { this->take(message); },
               received.message);
  }
  [[nodiscard]] bool data_arrived() const { return lines_end_ > 0; }
  [[nodiscard]] bool finished() const { return finished_; }
  [[nodiscard]] GatheredInput result() && {
    return GatheredInput{std::move(input_), data_arrived()};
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
  [[noreturn]] static void take(const pipin::ReadFailure& failure) {
    base::stop_composed(failure.message);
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
  pipin::LineReceiver receiver = pipin::start_line_pump();
  Gathering gathering;
  // The limit bounds only the wait for the first data, which is how piped
  // input is told from a terminal nobody types on. The end of input may cut
  // the wait short.
  std::this_thread::sleep_for(first_wait);
  for (std::uint32_t attempt = 0; attempt < attempt_limit; ++attempt) {
    gathering.take(receiver.poll());
    if (gathering.data_arrived() || gathering.finished()) break;
    std::this_thread::sleep_for(attempt_pause);
  }
  // Once data flows, everything up to the end of input belongs to the
  // stream, however slow or pausing its producer.
  while (gathering.data_arrived() && !gathering.finished()) {
    gathering.take(receiver.wait());
  }
  receiver.release();
  return std::move(gathering).result();
}

}  // namespace qelt::app
