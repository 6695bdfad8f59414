/*
 * Checks a bounded channel between one sender and one receiver: values come out in the order sent,
 * close() lets the queue drain before receive() gives nullopt, and abandon() empties it and makes
 * send() return false. The tests that wait run one side on a second thread and join it before
 * reading what it stored.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "pipin/channel.h"

namespace {

using qelt::pipin::Channel;

TEST(channel, delivers_in_order_then_nothing_once_closed) {
  Channel<int> channel(4);
  ASSERT_TRUE(channel.send(1));
  ASSERT_TRUE(channel.send(2));
  EXPECT_EQ(channel.try_receive(), 1);
  channel.close();
  // What was queued before the close is still delivered.
  EXPECT_EQ(channel.receive(), 2);
  EXPECT_EQ(channel.receive(), std::nullopt);
  EXPECT_EQ(channel.try_receive(), std::nullopt);
}

TEST(channel, abandoning_drops_the_queue_and_refuses_sends) {
  Channel<int> channel(4);
  ASSERT_TRUE(channel.send(1));
  channel.abandon();
  EXPECT_FALSE(channel.send(2));
  EXPECT_EQ(channel.receive(), std::nullopt);
}

TEST(channel, a_full_channel_holds_the_sender_until_room_or_abandon) {
  Channel<int> channel(1);
  ASSERT_TRUE(channel.send(0));
  std::optional<bool> second;
  std::thread sender([&] { second = channel.send(1); });
  // Gives the sender time to reach its wait on the full queue. Were it late, the result would be
  // the same, as receive() makes room either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(channel.receive(), 0);
  sender.join();
  EXPECT_EQ(second, true);

  std::thread refused([&] { second = channel.send(2); });
  // The value 1 still fills the only place, so this send cannot succeed and ends with false at
  // abandon().
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  channel.abandon();
  refused.join();
  EXPECT_EQ(second, false);
}

TEST(channel, order_is_kept_across_threads) {
  constexpr int count = 20000;
  Channel<int> channel(8);
  std::thread producer([&] {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(channel.send(i));
    channel.close();
  });
  int next = 0;
  while (std::optional<int> got = channel.receive()) EXPECT_EQ(*got, next++);
  producer.join();
  EXPECT_EQ(next, count);
}

TEST(channel, a_waiting_receiver_wakes_at_the_close) {
  Channel<int> channel(1);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.close();
  });
  EXPECT_EQ(channel.receive(), std::nullopt);
  closer.join();
}

}  // namespace
