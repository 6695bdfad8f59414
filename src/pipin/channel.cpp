/*
 * Passes messages from a sending handle to a receiving one through one shared queue, oldest first
 * and with no limit on its length. One mutex guards the queue and the two flags that tell whether
 * each end is still open. Releasing an end tells the other: later sends return false, while
 * receives still drain what was queued. Sending, polling and waiting need a handle that still
 * holds its channel.
 */
#include "pipin/channel.h"

#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace qelt::pipin {

// The state both ends share; it lives as long as either end does.
class LineChannel {
 public:
  bool send(PumpMessage&& message) {
    {
      const std::lock_guard lock(mutex_);
      if (!receiver_open_) return false;
      queue_.push_back(std::move(message));
    }
    arrived_.notify_one();
    return true;
  }

  Received receive(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
      arrived_.wait(lock, [this] { return !queue_.empty() || !sender_open_; });
    }
    // The queue is tested before the sender's flag: with two messages queued and the sender gone,
    // two calls return messages and the third returns sender_gone.
    if (queue_.empty()) {
      return {sender_open_ ? ReceiveStatus::empty : ReceiveStatus::sender_gone,
              {}};
    }
    Received received{ReceiveStatus::message, std::move(queue_.front())};
    queue_.pop_front();
    return received;
  }

  void release_sender() {
    {
      const std::lock_guard lock(mutex_);
      // Set under the mutex, or a receiver that has just found the flag true could miss the
      // wake-up and sleep on.
      sender_open_ = false;
    }
    arrived_.notify_one();
  }

  void release_receiver() {
    std::deque<PumpMessage> discarded;
    {
      const std::lock_guard lock(mutex_);
      // Closing and emptying under one lock leaves no gap in which a send could still queue a
      // message.
      receiver_open_ = false;
      discarded.swap(queue_);
    }
    // The discarded messages (a whole input buffer, maybe) are freed here,
    // outside the lock.
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<PumpMessage> queue_;
  bool sender_open_ = true;
  bool receiver_open_ = true;
};

LineSender& LineSender::operator=(LineSender&& other) noexcept {
  // Without this test, self-assignment would release the channel and lose it.
  if (this != &other) {
    release();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

bool LineSender::send(PumpMessage message) {
  assert(channel_ != nullptr);
  return channel_->send(std::move(message));
}

void LineSender::release() {
  if (channel_ != nullptr) channel_->release_sender();
  channel_.reset();
}

LineReceiver& LineReceiver::operator=(LineReceiver&& other) noexcept {
  if (this != &other) {
    release();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

Received LineReceiver::poll() {
  assert(channel_ != nullptr);
  return channel_->receive(false);
}

Received LineReceiver::wait() {
  assert(channel_ != nullptr);
  return channel_->receive(true);
}

void LineReceiver::release() {
  if (channel_ != nullptr) channel_->release_receiver();
  channel_.reset();
}

std::pair<LineSender, LineReceiver> open_line_channel() {
  auto channel = std::make_shared<LineChannel>();
  return {LineSender(channel), LineReceiver(channel)};
}

}  // namespace qelt::pipin
