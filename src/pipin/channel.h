// The channel from the line pump to the main thread: a first-in-first-out
// queue of pump messages with one sending end, owned by the pump thread, and
// one receiving end, owned by the main thread. Either end may go first.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "base/input_buffer.h"

namespace qelt::pipin {

/// Whole, checked lines the pump has read into its input buffer: the bytes
/// [offset, offset + length). Pieces follow one another without gaps.
struct LinePiece {
  std::size_t offset = 0;
  std::size_t length = 0;
};

/// The end of standard input, with the buffer that holds every piece sent
/// before it. Nothing follows it.
struct InputEnd {
  base::InputBuffer input;
};

/// A read that failed or a line that is not valid UTF-8. Nothing follows it.
struct ReadFailure {
  std::string message;
  bool after_data = false;  // some bytes had been read before it
};

using PumpMessage = std::variant<LinePiece, InputEnd, ReadFailure>;

enum class ReceiveStatus { message, empty, sender_gone };

struct Received {
  ReceiveStatus status = ReceiveStatus::empty;
  PumpMessage message;  // meaningful when status is message
};

class LineChannel;

class LineSender {
 public:
  explicit LineSender(std::shared_ptr<LineChannel> channel)
      : channel_(std::move(channel)) {}
  LineSender(LineSender&&) noexcept = default;
  LineSender& operator=(LineSender&& other) noexcept;
  LineSender(const LineSender&) = delete;
  LineSender& operator=(const LineSender&) = delete;
  ~LineSender() { release(); }

  /// Queues message; refused (false) once the receiving end is released.
  [[nodiscard]] bool send(PumpMessage message);
  void release();

 private:
  std::shared_ptr<LineChannel> channel_;
};

class LineReceiver {
 public:
  explicit LineReceiver(std::shared_ptr<LineChannel> channel)
      : channel_(std::move(channel)) {}
  LineReceiver(LineReceiver&&) noexcept = default;
  LineReceiver& operator=(LineReceiver&& other) noexcept;
  LineReceiver(const LineReceiver&) = delete;
  LineReceiver& operator=(const LineReceiver&) = delete;
  ~LineReceiver() { release(); }

  /// The oldest queued message, or empty, or sender_gone when nothing is
  /// queued and the sending end is released. Never waits.
  [[nodiscard]] Received poll();
  /// As poll, but waits while nothing is queued and the sender is there.
  [[nodiscard]] Received wait();
  /// Discards whatever is still queued; later sends are refused.
  void release();

 private:
  std::shared_ptr<LineChannel> channel_;
};

/// A fresh channel and its two ends.
[[nodiscard]] std::pair<LineSender, LineReceiver> open_line_channel();

}  // namespace qelt::pipin
