/*
 * Runs pump_lines on a real descriptor and reads back what it left in the line channel: pieces of
 * whole lines by offset and length, then an InputEnd with the whole input, or a ReadFailure. The
 * pump runs to its end on the test's own thread before the first poll(), so the channel has to
 * hold every message by then. Where a pipe is needed, a FedPipe thread supplies the bytes
 * meanwhile.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "pipin/channel.h"
#include "pipin/line_pump.h"

namespace {

using qelt::pipin::InputEnd;
using qelt::pipin::LinePiece;
using qelt::pipin::open_line_channel;
using qelt::pipin::pump_lines;
using qelt::pipin::ReadFailure;
using qelt::pipin::Received;
using qelt::pipin::ReceiveStatus;

// A pipe whose writing end a thread fills with the writes, one by one, then
// closes. The reading end belongs to the test.
class FedPipe {
 public:
  // With SIGPIPE ignored, a write after the reading end is closed fails with EPIPE and ends the
  // loop, instead of killing the test process.
  explicit FedPipe(std::vector<std::string> writes) {
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_end_ = fds[0];
    // The thread takes over the writing end and the bytes; its close at the end is what gives the
    // reader its end of input.
    writer_ = std::thread([fd = fds[1], writes = std::move(writes)] {
      for (const std::string& bytes : writes) {
        std::string_view left = bytes;
        while (!left.empty()) {
          // A write can take fewer bytes than asked, so what is left is offered again.
          const ssize_t n = ::write(fd, left.data(), left.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          left.remove_prefix(static_cast<std::size_t>(n));
        }
        // Gives the reader a chance to see each write on its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::close(fd);
    });
  }
  // The reading end is closed first: a writer blocked on a full pipe then fails and can be joined,
  // where joining first could wait forever.
  ~FedPipe() {
    ::close(read_end_);
    writer_.join();
  }
  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;
  [[nodiscard]] int read_end() const { return read_end_; }

 private:
  int read_end_ = -1;
  std::thread writer_;
};

TEST(pump_lines, hands_over_whole_lines_then_the_whole_input) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"lines in one write", {"a: 1\nb: 2\n"}},
      {"lines cut across writes", {"a: ", "1\nb", ": 2\nc: 3\n", "d"}},
      {"no terminator at all", {"abc"}},
      {"blank lines only", {"\n", "\n\n"}},
      {"a block larger than one read", {std::string(3 << 20, 'q') + "\nr\n"}},
      {"empty input", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected;
    for (const std::string& bytes : c.writes) expected += bytes;
    const FedPipe pipe(c.writes);
    auto [sender, receiver] = open_line_channel();
    EXPECT_TRUE(pump_lines(pipe.read_end(), sender));
    // Without this release the last poll() below could not report sender_gone.
    sender.release();

    std::size_t covered = 0;
    for (;;) {
      Received received = receiver.poll();
      ASSERT_EQ(received.status, ReceiveStatus::message);
      if (auto* end = std::get_if<InputEnd>(&received.message)) {
        EXPECT_EQ(covered, expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes.
        EXPECT_TRUE(end->input.view() == expected);
        break;
      }
      const auto& piece = std::get<LinePiece>(received.message);
      EXPECT_EQ(piece.offset, covered);
      ASSERT_GT(piece.length, 0U);
      // In the second case the input is 16 bytes long: covered may stop at 5, 10 or 15, each just
      // past a line feed, and at 16 after the unterminated "d".
      covered = piece.offset + piece.length;
      // Only whole lines, but for a last line without its terminator.
      if (covered < expected.size()) {
        EXPECT_EQ(expected[covered - 1], '\n');
      }
    }
    // The pump stops at the end of input: nothing follows InputEnd.
    EXPECT_EQ(receiver.poll().status, ReceiveStatus::sender_gone);
  }
}

TEST(pump_lines, refused_hand_over_ends_the_pump) {
  const FedPipe pipe({"a: 1\n"});
  auto [sender, receiver] = open_line_channel();
  receiver.release();
  EXPECT_FALSE(pump_lines(pipe.read_end(), sender));
}

TEST(pump_lines, invalid_line_is_told_as_a_failure_after_its_valid_ones) {
  const FedPipe pipe({"a: 1\nb: 2\n", "c: \xff\n"});
  auto [sender, receiver] = open_line_channel();
  // True although the input is invalid: the failure travels as a message, and the result is false
  // when the receiver is gone.
  EXPECT_TRUE(pump_lines(pipe.read_end(), sender));
  std::size_t covered = 0;
  for (;;) {
    Received received = receiver.poll();
    ASSERT_EQ(received.status, ReceiveStatus::message);
    if (const auto* failure = std::get_if<ReadFailure>(&received.message)) {
      EXPECT_TRUE(failure->after_data);
      break;
    }
    const auto& piece = std::get<LinePiece>(received.message);
    covered = piece.offset + piece.length;
  }
  // An upper bound only: any part of the 10 valid bytes may have come before the failure, but no
  // piece may reach into the invalid line.
  EXPECT_LE(covered, std::string("a: 1\nb: 2\n").size());
}

TEST(pump_lines, failed_read_is_told_as_a_failure) {
  // Reading a directory fails with EISDIR.
  const int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  auto [sender, receiver] = open_line_channel();
  EXPECT_TRUE(pump_lines(directory, sender));
  ::close(directory);
  Received received = receiver.poll();
  ASSERT_EQ(received.status, ReceiveStatus::message);
  const auto* failure = std::get_if<ReadFailure>(&received.message);
  ASSERT_NE(failure, nullptr);
  // The very first read failed, so no data came before it.
  EXPECT_FALSE(failure->after_data);
}

}  // namespace
