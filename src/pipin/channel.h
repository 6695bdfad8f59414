// A bounded first-in-first-out queue between threads, for the pieces of the
// input from the pump and for the work and results of the search. Senders
// wait while it is full, receivers while it is empty; either side may end
// it. Owns what is queued.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace qelt::pipin {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  /// Queues item, waiting while the channel is full; false (item dropped)
  /// once it was abandoned.
  [[nodiscard]] bool send(T item) {
    std::unique_lock lock(mutex_);
    room_.wait(lock,
               [this] { return abandoned_ || queue_.size() < capacity_; });
    if (abandoned_) return false;
    queue_.push_back(std::move(item));
    lock.unlock();
    arrived_.notify_one();
    return true;
  }

  /// The oldest item, waiting while there is none; nullopt once the
  /// channel is closed and drained, or abandoned.
  [[nodiscard]] std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock,
                  [this] { return abandoned_ || closed_ || !queue_.empty(); });
    return take(lock);
  }

  /// As receive, without waiting: nullopt also when nothing is queued yet.
  [[nodiscard]] std::optional<T> try_receive() {
    std::unique_lock lock(mutex_);
    return take(lock);
  }

  /// Whether nothing is queued at this moment.
  [[nodiscard]] bool empty() {
    const std::lock_guard lock(mutex_);
    return queue_.empty();
  }

  /// No more sends: what is queued is still received, then nullopt.
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    arrived_.notify_all();
  }

  /// The receiving side is gone: the queue is dropped, waiting senders and
  /// receivers are woken, and every later send fails.
  void abandon() {
    std::deque<T> dropped;
    {
      const std::lock_guard lock(mutex_);
      abandoned_ = true;
      dropped.swap(queue_);
    }
    room_.notify_all();
    arrived_.notify_all();
    // The dropped items (input buffers, maybe) are freed outside the lock.
  }

 private:
  std::optional<T> take(std::unique_lock<std::mutex>& lock) {
    if (abandoned_ || queue_.empty()) return std::nullopt;
    std::optional<T> item(std::move(queue_.front()));
    queue_.pop_front();
    lock.unlock();
    room_.notify_one();
    return item;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable room_;
  std::deque<T> queue_;
  std::size_t capacity_;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace qelt::pipin
