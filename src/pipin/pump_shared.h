// The pump's shared reading state: the queue of pieces read ahead, the
// reading itself, done in turns once shared, and the descriptor that calls
// off a receiver's wait. Owned jointly by the pump's thread and the
// PieceSource; both start in start_pump.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "base/input_buffer.h"
#include "pipin/boundaries.h"
#include "pipin/descriptor.h"
#include "pipin/pump.h"

namespace qelt::pipin {

// What the pump's reading and the receiving side share; it lives as long
// as either does. The reading is done by one thread at a time: the pump's
// own, until the reading is shared, then whichever receiver finds no piece
// waiting and nobody reading.
class PumpShared {
 public:
  PumpShared(pump_detail::Descriptor input, const PumpOptions& options)
      : options_(options),
        input_(std::move(input)),
        cancel_(pump_detail::make_cancel()) {}
  PumpShared(const PumpShared&) = delete;
  PumpShared& operator=(const PumpShared&) = delete;
  ~PumpShared() {
    if (cancel_ >= 0) ::close(cancel_);
  }

  // The pump thread's body: reads until the input ends, the receiving side
  // stops taking pieces or the reading is shared.
  void run_thread() noexcept;

  // The next piece, waiting for it; nullopt once the input ended or the
  // source was abandoned. With until, the wait ends then too: nullopt with
  // *waited_out set, and the receiver never reads in its turn.
  [[nodiscard]] std::optional<Piece> next(
      std::optional<std::chrono::steady_clock::time_point> until = std::nullopt,
      bool* waited_out = nullptr);

  [[nodiscard]] bool piece_waiting() const {
    const std::lock_guard lock(mutex_);
    return !queue_.empty();
  }

  [[nodiscard]] PumpEnd end() const {
    const std::lock_guard lock(mutex_);
    return end_;
  }

  void share_reading();
  void abandon();
  [[nodiscard]] base::InputBuffer take_buffer();
  void give_buffer(base::InputBuffer buffer);

 private:
  enum class Step { read, handed_over, ended };

  Step step();
  void read_for_receiver();
  [[nodiscard]] bool hand_over(base::InputBuffer text, bool followed);
  [[nodiscard]] bool cut_and_hand_over(std::size_t cut);
  void finish(PumpEnd end);
  [[nodiscard]] bool queue_empty() const {
    const std::lock_guard lock(mutex_);
    return queue_.empty();
  }

  const PumpOptions options_;
  // The reading's state, touched only by the thread reading.
  pump_detail::Descriptor input_;
  bool file_ = false;
  bool by_receiver_ = false;  // read by a receiver, not the pump's thread
  base::InputBuffer current_;
  BoundaryScanner scanner_;
  std::size_t index_ = 0;
  std::uint64_t handed_ = 0;  // bytes handed over
  std::uint64_t total_ = 0;   // bytes read
  // Written once the receiving side stops taking pieces: calls off a
  // receiver's wait for input. -1 when there is none.
  const int cancel_;

  mutable std::mutex mutex_;         // guards what follows
  std::condition_variable arrived_;  // a piece, the end, or nobody reading
  std::condition_variable room_;
  std::deque<Piece> queue_;
  bool closed_ = false;
  bool abandoned_ = false;
  bool reading_ = true;      // a thread reads; at first the pump's own
  bool share_ = false;       // receivers read once the pump's thread stops
  std::size_t waiting_ = 0;  // receivers waiting in next()
  PumpEnd end_;

  std::mutex pool_mutex_;
  std::vector<base::InputBuffer> pool_;
};

}  // namespace qelt::pipin
