#include "pipin/pump_shared.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace qelt::pipin {
namespace {

using pump_detail::out_of_memory;
using pump_detail::read_some;
using pump_detail::ReadOutcome;

// What one read asks for past a full piece, while a document larger than a
// piece goes on; a pipe gives at most what it holds.
constexpr std::size_t read_block = std::size_t{256} << 10;

// How long a pause of the producer is waited out while pieces handed over
// are still queued: a producer that writes in blocks pauses between any
// two, and the piece grows on instead of going in blocks of its size.
constexpr int queued_pause_ms = 2;

}  // namespace

void PumpShared::share_reading() {
  const std::lock_guard lock(mutex_);
  // A receiver's wait for input could not be called off without cancel.
  if (cancel_ >= 0) share_ = true;
}

void PumpShared::abandon() {
  std::deque<Piece> dropped;
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    dropped.swap(queue_);
  }
  room_.notify_all();
  arrived_.notify_all();
  if (cancel_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = ::write(cancel_, &one, sizeof one);
  }
  // The dropped pieces are freed outside the lock.
}

base::InputBuffer PumpShared::take_buffer() {
  const std::lock_guard lock(pool_mutex_);
  if (pool_.empty()) return base::InputBuffer(base::InputBuffer::Pages::small);
  base::InputBuffer buffer = std::move(pool_.back());
  pool_.pop_back();
  return buffer;
}

void PumpShared::give_buffer(base::InputBuffer buffer) {
  // A buffer that held a huge document would keep its memory: it goes.
  if (buffer.size() > 2 * options_.piece_bytes) return;
  buffer.truncate(0);
  const std::lock_guard lock(pool_mutex_);
  if (pool_.size() < options_.pooled_buffers) {
    pool_.push_back(std::move(buffer));
  }
}

void PumpShared::finish(PumpEnd end) {
  {
    const std::lock_guard lock(mutex_);
    end_ = std::move(end);
    closed_ = true;
  }
  arrived_.notify_all();
}

// Queues a piece, waiting while the queue is full, unless a receiver reads:
// it hands over at most what one read brought, and waits for nobody. False
// once the receiving side stopped taking pieces.
bool PumpShared::hand_over(base::InputBuffer text, bool followed) {
  handed_ += text.size();
  Piece piece{std::move(text), index_++, handed_, followed};
  std::unique_lock lock(mutex_);
  if (!by_receiver_) {
    room_.wait(lock, [this] {
      return abandoned_ || queue_.size() < options_.queued_pieces;
    });
  }
  if (abandoned_) return false;
  queue_.push_back(std::move(piece));
  const bool wake = waiting_ > 0;
  lock.unlock();
  if (wake) arrived_.notify_one();
  return true;
}

// Hands text[0, cut) over; what follows goes on in a fresh buffer. False
// when the reading is to end.
bool PumpShared::cut_and_hand_over(std::size_t cut) {
  base::InputBuffer next = take_buffer();
  if (!next.append(current_.view().substr(cut))) {
    finish(PumpEnd{total_, out_of_memory()});
    return false;
  }
  current_.truncate(cut);
  scanner_.drop_front(cut);
  if (!hand_over(std::move(current_), true)) return false;
  current_ = std::move(next);
  return true;
}

// One read and what follows from it. Every way the reading ends is told
// as a value (finish()): the receiving side decides what a failure means.
// Ends early, quietly, when the receiving side stopped taking pieces.
PumpShared::Step PumpShared::step() {
  const std::size_t piece_bytes = options_.piece_bytes;
  // Reads fill the piece; past that (a document larger than a piece), it
  // grows by blocks. A piece filled to its size goes at its last cut, so
  // that only the start of a document is moved to the next one.
  const std::size_t most = current_.size() < piece_bytes
                               ? piece_bytes - current_.size()
                               : read_block;
  const ReadOutcome read =
      read_some(input_.get(), current_, most, by_receiver_ ? cancel_ : -1);
  if (read.called_off) return Step::ended;
  if (read.failure) {
    finish(PumpEnd{total_, read.failure});
    return Step::ended;
  }
  total_ += read.bytes;
  const bool at_end = read.bytes == 0;
  bool handed = false;
  // Past a piece's size (after a document larger than one), whole
  // documents go as soon as there are enough of them.
  if (current_.size() > piece_bytes) {
    scanner_.scan(current_.view(), at_end, piece_bytes);
    while (scanner_.last_cut() >= piece_bytes) {
      if (!cut_and_hand_over(scanner_.last_cut())) return Step::ended;
      handed = true;
      scanner_.scan(current_.view(), at_end, piece_bytes);
    }
  }
  if (at_end) {
    if (!current_.empty() && !hand_over(std::move(current_), false)) {
      return Step::ended;
    }
    finish(PumpEnd{total_, std::nullopt});
    return Step::ended;
  }
  // A full piece goes at its last cut; what follows starts the next. A
  // pipe's documents also go as soon as the producer pauses: they are
  // searched while it works on. While pieces handed over are still
  // queued, nothing waits for these: a short pause is waited out, so
  // that a producer writing in blocks does not make pieces of a block
  // each, every one a hand-over more. Only then are cuts looked for,
  // most often from the piece's end.
  const bool hand_now =
      current_.size() >= piece_bytes ||
      (!file_ && read.bytes < most &&
       !pump_detail::readable_within(input_.get(),
                                     queue_empty() ? 0 : queued_pause_ms));
  if (hand_now) {
    if (current_.size() <= piece_bytes) {
      scanner_.scan_for_last_cut(current_.view(), false);
    }
    if (scanner_.last_cut() > 0) {
      if (!cut_and_hand_over(scanner_.last_cut())) return Step::ended;
      handed = true;
    }
  }
  return handed ? Step::handed_over : Step::read;
}

void PumpShared::run_thread() noexcept {
  try {
    file_ = pump_detail::is_regular_file(input_.get());
    if (!file_) pump_detail::widen_pipe(input_.get());
    current_ = take_buffer();
    for (;;) {
      if (step() == Step::ended) break;
      std::unique_lock lock(mutex_);
      if (!share_) continue;
      // The receivers read from here on; one that waits may start now.
      by_receiver_ = true;
      reading_ = false;
      lock.unlock();
      arrived_.notify_all();
      return;
    }
  } catch (const std::exception& error) {
    // The queue could not grow, say: memory ran out.
    finish(PumpEnd{
        total_, base::Failure(base::FailureKind::out_of_memory, error.what())});
  }
  input_.close();
}

// A receiver's turn at the reading: until a piece is handed over or the
// reading ends.
void PumpShared::read_for_receiver() {
  try {
    for (;;) {
      const Step done = step();
      if (done == Step::handed_over) return;
      if (done == Step::ended) break;
    }
  } catch (const std::exception& error) {
    finish(PumpEnd{
        total_, base::Failure(base::FailureKind::out_of_memory, error.what())});
  }
  input_.close();
}

std::optional<Piece> PumpShared::next(
    std::optional<std::chrono::steady_clock::time_point> until,
    bool* waited_out) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (abandoned_) return std::nullopt;
    if (!queue_.empty()) {
      std::optional<Piece> piece(std::move(queue_.front()));
      queue_.pop_front();
      // Pieces a read handed over at once go to every receiver waiting.
      const bool wake = !queue_.empty() && waiting_ > 0;
      lock.unlock();
      if (wake) arrived_.notify_one();
      room_.notify_one();
      return piece;
    }
    if (closed_) return std::nullopt;
    if (!reading_ && !until) {
      // Nobody reads: this receiver does, and takes what it read, whose
      // bytes are still in its cache; one that waits reads next.
      reading_ = true;
      lock.unlock();
      read_for_receiver();
      lock.lock();
      reading_ = false;
      if (waiting_ > 0) arrived_.notify_one();
      continue;
    }
    ++waiting_;
    const bool timed_out =
        until && arrived_.wait_until(lock, *until) == std::cv_status::timeout;
    if (!until) arrived_.wait(lock);
    --waiting_;
    if (timed_out && !abandoned_ && queue_.empty() && !closed_) {
      *waited_out = true;
      return std::nullopt;
    }
  }
}

}  // namespace qelt::pipin
