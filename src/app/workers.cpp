#include "app/workers.h"

#include <new>
#include <utility>

#include "pipin/pump.h"

namespace qelt::app::search_detail {

bool Credits::take() {
  std::unique_lock lock(mutex_);
  free_.wait(lock, [this] { return ended_ || count_ > 0; });
  if (ended_) return false;
  --count_;
  return true;
}

void Credits::add(std::ptrdiff_t count) {
  {
    const std::lock_guard lock(mutex_);
    count_ += count;
  }
  if (count == 1) {
    free_.notify_one();
  } else {
    free_.notify_all();
  }
}

void Credits::end() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  free_.notify_all();
}

Workers::~Workers() {
  {
    const std::lock_guard lock(threads_mutex_);
    stopping_ = true;
  }
  bool pullers_left = false;
  {
    const std::lock_guard lock(order_mutex_);
    stopped_ = true;
    pullers_left = pulling_ && ended_ < pullers_;
  }
  // A worker waiting on the source would wait as long as the producer
  // takes, maybe for ever: the source is given up, which wakes it.
  if (pullers_left) shared_.source.abandon();
  work_.abandon();
  results_.abandon();
  credits_.end();
  // No thread starts once stopping: the list stays as it is.
  for (std::thread& thread : threads_) thread.join();
}

bool Workers::ready() {
  // Results not taken yet do not count: their workers are free.
  if (free_.load() <= 0) start();
  const std::lock_guard lock(threads_mutex_);
  return !threads_.empty();
}

void Workers::start_if_short() {
  if (free_.load() < 0) start();
}

bool Workers::give(Part piece) {
  free_ -= 1;
  return work_.send(std::move(piece));
}

std::optional<Part> Workers::take_back() {
  std::optional<Part> piece = work_.try_receive();
  if (piece) free_ += 1;
  return piece;
}

std::optional<PieceResult> Workers::wait_result() {
  return results_.receive();
}

std::optional<PieceResult> Workers::ready_result() {
  return results_.try_receive();
}

void Workers::pull(std::size_t renumbered, std::ptrdiff_t room,
                   InOrder& in_order) {
  for (;;) {
    {
      const std::lock_guard lock(threads_mutex_);
      if (threads_.size() >= most_) break;
    }
    start();
  }
  std::size_t started = 0;
  {
    const std::lock_guard lock(threads_mutex_);
    started = threads_.size();
  }
  credits_.add(room);
  if (shared_.workers_read) shared_.source.share_reading();
  {
    const std::lock_guard lock(order_mutex_);
    pulling_ = true;
    renumbered_ = renumbered;
    in_order_ = &in_order;
    pullers_ = started;
    // The results sent before go in first; none is sent after.
    while (std::optional<PieceResult> result = results_.try_receive()) {
      if (!put_in_order(std::move(*result))) break;
    }
  }
  // What was given out is still taken; then the workers turn to the
  // source.
  work_.close();
}

void Workers::wait_pulled() {
  std::unique_lock lock(order_mutex_);
  done_.wait(lock, [this] {
    return fault_ != nullptr || in_order_->failed() || ended_ >= pullers_;
  });
  if (fault_ != nullptr) std::rethrow_exception(fault_);
}

void Workers::start() {
  const std::lock_guard lock(threads_mutex_);
  if (stopping_ || threads_.size() >= most_) return;
  try {
    threads_.emplace_back([this] { work(); });
    free_ += 1;
  } catch (const std::exception&) {
    // Out of threads or of the memory for one: those running go on,
    // and the output is the same with fewer.
    most_ = threads_.size();
  }
}

bool Workers::hand_back(PieceResult result) {
  const std::lock_guard lock(order_mutex_);
  // The channel holds every piece that can be out: the send never waits.
  if (!pulling_) return results_.send(std::move(result));
  return put_in_order(std::move(result));
}

bool Workers::put_in_order(PieceResult result) {
  credits_.give_back();
  if (fault_ == nullptr && !in_order_->failed()) {
    try {
      in_order_->take_alone(std::move(result));
    } catch (...) {
      fault_ = std::current_exception();
    }
  }
  const bool go_on = fault_ == nullptr && !in_order_->failed();
  if (!go_on) done_.notify_all();
  return go_on;
}

void Workers::work() {
  // Two each: the starts spread as a tree, not a chain.
  start_if_short();
  start_if_short();
  bool go_on = true;
  while (go_on) {
    std::optional<Part> piece = work_.receive();
    if (!piece) break;
    PieceResult result = search_alone(std::move(*piece), shared_);
    free_ += 1;
    go_on = hand_back(std::move(result));
  }
  std::size_t renumbered = 0;
  {
    const std::lock_guard lock(order_mutex_);
    go_on = go_on && pulling_ && !stopped_;
    renumbered = renumbered_;
  }
  if (go_on) work_from_source(renumbered);
  {
    const std::lock_guard lock(order_mutex_);
    ++ended_;
  }
  done_.notify_all();
}

void Workers::work_from_source(std::size_t renumbered) {
  pipin::PieceSource& source = shared_.source;
  while (credits_.take()) {
    std::optional<pipin::Piece> piece = source.next();
    if (!piece) {
      // The input ended: the credit goes back to whoever waits for one,
      // to see that too.
      credits_.give_back();
      return;
    }
    const std::size_t index = piece->index + renumbered;
    PieceResult result;
    try {
      Part part = whole_part(std::move(*piece), source);
      part.index = index;
      result = search_alone(std::move(part), shared_);
    } catch (const std::bad_alloc&) {
      result = failed_piece(index, base::FailureKind::out_of_memory, "");
    }
    if (!hand_back(std::move(result))) return;
  }
}
}  // namespace qelt::app::search_detail
