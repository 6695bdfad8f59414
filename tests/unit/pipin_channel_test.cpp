#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>

#include "pipin/channel.h"

namespace {

using qelt::pipin::LinePiece;
using qelt::pipin::open_line_channel;
using qelt::pipin::ReadFailure;
using qelt::pipin::Received;
using qelt::pipin::ReceiveStatus;

std::size_t offset_of(const Received& received) {
  return std::get<LinePiece>(received.message).offset;
}

TEST(line_channel, poll_reports_message_then_empty_then_sender_gone) {
  auto [sender, receiver] = open_line_channel();
  EXPECT_EQ(receiver.poll().status, ReceiveStatus::empty);
  ASSERT_TRUE(sender.send(LinePiece{0, 5}));
  ASSERT_TRUE(sender.send(ReadFailure{"bad line"}));
  sender.release();

  // What was queued before the sender went is still delivered, in order.
  const Received piece = receiver.poll();
  ASSERT_EQ(piece.status, ReceiveStatus::message);
  EXPECT_EQ(std::get<LinePiece>(piece.message).length, 5U);
  const Received failure = receiver.poll();
  ASSERT_EQ(failure.status, ReceiveStatus::message);
  EXPECT_EQ(std::get<ReadFailure>(failure.message).message, "bad line");
  EXPECT_EQ(receiver.poll().status, ReceiveStatus::sender_gone);
  EXPECT_EQ(receiver.wait().status, ReceiveStatus::sender_gone);
}

TEST(line_channel, send_is_refused_once_the_receiver_is_released) {
  auto [sender, receiver] = open_line_channel();
  ASSERT_TRUE(sender.send(LinePiece{0, 1}));
  receiver.release();
  EXPECT_FALSE(sender.send(LinePiece{1, 1}));
}

TEST(line_channel, order_is_kept_across_threads) {
  constexpr std::size_t count = 20000;
  auto [sender, receiver] = open_line_channel();
  std::thread producer([&sender = sender] {
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(sender.send(LinePiece{i, 1}));
    }
    sender.release();
  });
  std::size_t next = 0;
  // Half by polling, half by waiting, as the gathering loop does.
  while (next < count / 2) {
    const Received received = receiver.poll();
    if (received.status == ReceiveStatus::empty) continue;
    ASSERT_EQ(received.status, ReceiveStatus::message);
    EXPECT_EQ(offset_of(received), next++);
  }
  for (;;) {
    const Received received = receiver.wait();
    if (received.status == ReceiveStatus::sender_gone) break;
    ASSERT_EQ(received.status, ReceiveStatus::message);
    EXPECT_EQ(offset_of(received), next++);
  }
  producer.join();
  EXPECT_EQ(next, count);
}

TEST(line_channel, wait_wakes_when_the_sender_goes_without_sending) {
  auto [sender, receiver] = open_line_channel();
  std::thread leaver([&sender = sender] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sender.release();
  });
  EXPECT_EQ(receiver.wait().status, ReceiveStatus::sender_gone);
  leaver.join();
}

}  // namespace
