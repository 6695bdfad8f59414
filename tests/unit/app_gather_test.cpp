/*
 * Tests how a run reads its attempt limit from the environment, gathers standard input, and picks
 * its number of reading threads. The gathering tests mostly put a pipe on descriptor 0, feed it
 * from a second thread with timed writes, and compare the gathered text with what was sent. Others
 * put a directory, a file or nothing at all there. Environment, descriptor 0 and signal handling
 * belong to the whole process, so these tests must not run side by side in one process, and
 * descriptor 0 is put back before the results are checked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/gather.h"
#include "base/fatal_stop.h"
#include "support/gather_input.h"

namespace {

using qelt::app::read_attempt_limit;
using qelt::base::FatalStop;
using qelt::base::StopKind;

// Sets QELT_LIMIT_ATTEMPT for one scope; nullopt unsets it.
class AttemptVariable {
 public:
  explicit AttemptVariable(std::optional<std::string> value) {
    if (value) {
      ::setenv("QELT_LIMIT_ATTEMPT", value->c_str(), 1);
    } else {
      ::unsetenv("QELT_LIMIT_ATTEMPT");
    }
  }
  // Leaves the variable unset whatever it held before the scope, so one case's value cannot reach
  // the next.
  ~AttemptVariable() { ::unsetenv("QELT_LIMIT_ATTEMPT"); }
  AttemptVariable(const AttemptVariable&) = delete;
  AttemptVariable& operator=(const AttemptVariable&) = delete;
};

TEST(read_attempt_limit, accepted_values) {
  struct Case {
    std::optional<std::string> value;
    std::uint32_t expected;
  };
  // A plus sign and leading zeros are accepted, and the bound is on the value, not on the number
  // of digits: a long run of zeros before 4294967295 still passes.
  const Case cases[] = {
      {std::nullopt, 1500},
      {"1500", 1500},
      {"+20", 20},
      {"0020", 20},
      {"0", 0},
      {"+0", 0},
      {"4294967295", 4294967295U},
      {"000000000000000000000004294967295", 4294967295U},
      {"1", 1},
      // Not UTF-8: counts as unset.
      {"\xff", 1500},
      {"2\xc3", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    const AttemptVariable variable(c.value);
    EXPECT_EQ(read_attempt_limit(), c.expected);
  }
}

TEST(read_attempt_limit, rejected_values_are_composed_stops) {
  // 4294967296 is one past the 32-bit maximum, and the twenty nines overflow 64 bits too, so a
  // wrapped result would show up here. "-0" is refused although "+0" is accepted.
  constexpr const char* cases[] = {
      "",     "+",        "-1",         "-0",
      "abc",  "12a",      "4294967296", "99999999999999999999",
      " 20",  "20 ",      "2 0",        "20\n",
      "++20", "+-20",     "1_000",      "0x10",
      "1e3",  "\xd9\xa3",  // an Arabic-Indic digit three: valid UTF-8, no ASCII
  };
  for (const char* value : cases) {
    SCOPED_TRACE(value);
    const AttemptVariable variable{std::string(value)};
    try {
      // A plain return falls through to ADD_FAILURE, so a value wrongly accepted cannot pass
      // unnoticed.
      static_cast<void>(read_attempt_limit());
      ADD_FAILURE() << "no stop raised";
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.kind(), StopKind::composed);
      EXPECT_EQ(stop.failure().kind, qelt::base::FailureKind::bad_setting);
      EXPECT_TRUE(stop.message().starts_with("QELT_LIMIT_ATTEMPT=\""));
    }
  }
}

}  // namespace

namespace {

using qelt::testing::gather_input;
using qelt::testing::GatheredInput;

struct Chunk {
  int delay_ms = 0;  // waited before the bytes are written
  std::string bytes;
};

// Points descriptor 0 at a fresh pipe for one scope; a thread writes the
// chunks into it and closes it. The descriptor 0 of before comes back after.
class PipedStdin {
 public:
  // Descriptor 0 becomes the pipe's one read end before the writer starts. SIGPIPE stays ignored
  // after the scope ends.
  explicit PipedStdin(std::vector<Chunk> chunks) {
    // The pump may be gone before all is written; a write must not kill us.
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    // The thread owns its chunks and the write end. Closing that end is what gives the reader its
    // end of input; with no chunks this happens at once.
    writer_ = std::thread([fd = fds[1], chunks = std::move(chunks)] {
      for (const Chunk& chunk : chunks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delay_ms));
        std::string_view left = chunk.bytes;
        // A write may take fewer bytes than asked, so the loop goes on with the rest.
        while (!left.empty()) {
          const ssize_t n = ::write(fd, left.data(), left.size());
          if (n < 0 && errno == EINTR) continue;
          // Leaves this chunk only: later chunks are still waited for and tried, and fail the same
          // way once the read end is gone.
          if (n <= 0) break;
          left.remove_prefix(static_cast<std::size_t>(n));
        }
      }
      ::close(fd);
    });
  }
  ~PipedStdin() {
    // Our descriptor 0 goes first: a writer still blocked on a pump that
    // stopped reading then fails instead of hanging the test.
    restore_stdin(saved_);
    // Destroying a joinable std::thread terminates the program. The join also waits out any delays
    // the writer has left.
    writer_.join();
  }
  PipedStdin(const PipedStdin&) = delete;
  PipedStdin& operator=(const PipedStdin&) = delete;

  // Takes over saved and closes it, so callers must not use it again. A negative value means that
  // nothing was open before, and descriptor 0 is closed to match.
  static void restore_stdin(int saved) {
    if (saved >= 0) {
      ::dup2(saved, STDIN_FILENO);
      ::close(saved);
    } else {
      ::close(STDIN_FILENO);
    }
  }

 private:
  int saved_ = -1;
  std::thread writer_;
};

// The result is built before input is destroyed, so gathering ends before descriptor 0 is put back
// and the writer joined.
GatheredInput gather_from(std::vector<Chunk> chunks,
                          std::uint32_t attempt_limit) {
  const PipedStdin input(std::move(chunks));
  return gather_input(attempt_limit);
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line-" + std::to_string(i) + ": x\n";
  return text;
}

TEST(gather_input, stream_gathered_whole_and_byte_exact) {
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::string expected;
    // Small where the first line comes at once: the limit must bound only
    // the wait for it.
    std::uint32_t attempt_limit = 20;
  };
  const std::string many = numbered_lines(5000);
  // Far more than the 64 KiB a Linux pipe holds by default, so the writer blocks until the reader
  // drains it.
  const std::string big(3 << 20, 'y');  // one 3 MiB line: several reads
  const Case cases[] = {
      {"more lines than the attempt limit", {{0, many}}, many},
      {"last line without a terminator", {{0, "a: 1\nb: 2"}}, "a: 1\nb: 2"},
      {"one line, no terminator", {{0, "x"}}, "x"},
      {"blank lines and carriage returns are data",
       {{0, "\n\na: 1\r\n\n---\n\n"}},
       "\n\na: 1\r\n\n---\n\n"},
      {"a line cut across writes",
       {{0, "key: va"}, {20, "lue\nnext"}, {20, ": 2\n"}},
       "key: value\nnext: 2\n"},
      {"a code point cut across writes",
       {{0, "name: caf\xc3"}, {20, "\xa9\n\xf0\x9f"}, {20, "\x98\x80\n"}},
       "name: caf\xc3\xa9\n\xf0\x9f\x98\x80\n"},
      {"a producer that pauses mid-stream",
       {{0, "a: 1\n"}, {300, "b: 2\n"}, {10, "c: 3\n"}},
       "a: 1\nb: 2\nc: 3\n"},
      {"one long line", {{0, big}, {0, "\nz\n"}}, big + "\nz\n", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GatheredInput gathered = gather_from(c.chunks, c.attempt_limit);
    EXPECT_TRUE(gathered.data_arrived);
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(gathered.view() == c.expected);
  }
}

TEST(gather_input, input_text_is_followed_by_zero_padding) {
  const GatheredInput gathered = gather_from({{0, "a: 1\n"}}, 1500);
  ASSERT_EQ(gathered.view(), "a: 1\n");
  // Points just past the text, here at index 5, where the buffer's padding begins.
  const char* after = gathered.view().data() + gathered.view().size();
  for (std::size_t i = 0; i < qelt::base::InputBuffer::padding; ++i) {
    ASSERT_EQ(after[i], '\0');
  }
}

TEST(gather_input, a_pipe_is_waited_for_whatever_the_attempt_limit) {
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::uint32_t attempt_limit;
  };
  // The limit bounds the wait on a terminal only.
  const Case cases[] = {
      {"first line long after the attempts", {{400, "a: 1\n"}}, 5},
      {"a limit of 0", {{0, "a: 1\n"}}, 0},
      {"a first byte long before its line ends",
       {{0, "{"}, {300, "\"a\": 1}\n"}},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GatheredInput gathered = gather_from(c.chunks, c.attempt_limit);
    EXPECT_TRUE(gathered.data_arrived);
    std::string expected;
    for (const Chunk& chunk : c.chunks) expected += chunk.bytes;
    EXPECT_TRUE(gathered.view() == expected);
  }
}

TEST(gather_input, empty_input_is_no_data) {
  const GatheredInput gathered = gather_from({}, 1500);
  EXPECT_FALSE(gathered.data_arrived);
  EXPECT_EQ(gathered.view(), "");
}

TEST(gather_input, standard_input_not_open_reads_as_empty) {
  const int saved = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  // With descriptor 0 closed, the next descriptor opened would take its number, so it is restored
  // right after the call.
  const GatheredInput gathered = gather_input(1500);
  PipedStdin::restore_stdin(saved);
  EXPECT_FALSE(gathered.data_arrived);
}

TEST(gather_input, failed_read_before_any_byte_is_no_data) {
  // Reading a directory fails with EISDIR: nothing was sent.
  const int saved = ::dup(STDIN_FILENO);
  const int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  ::dup2(directory, STDIN_FILENO);
  ::close(directory);
  const GatheredInput gathered = gather_input(1500);
  PipedStdin::restore_stdin(saved);
  EXPECT_FALSE(gathered.data_arrived);
}

// Unset, the count follows the processors at hand; through a pipe, whose
// producer and reader cannot feed more, at most six of them.
TEST(read_thread_count, unset_every_processor_for_a_file_six_through_a_pipe) {
  ::unsetenv("QELT_THREADS");
  // The affinity mask counts the processors this thread may run on, which can be fewer than the
  // machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  const auto at_hand = static_cast<std::size_t>(CPU_COUNT(&set));
  {
    // A writable array, because mkstemp replaces the X's in place. The name is unlinked at once;
    // the file lives on through its descriptor.
    char name[] = "/tmp/qelt-threads-XXXXXX";
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    ::unlink(name);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(file, STDIN_FILENO);
    ::close(file);
    const std::size_t count = qelt::app::read_thread_count();
    PipedStdin::restore_stdin(saved);
    EXPECT_EQ(count, std::min(at_hand, qelt::app::max_threads));
  }
  {
    // The pipe carries no bytes: the kind of input decides the count. With 16 processors at hand 6
    // are expected, with 4 just 4.
    const PipedStdin input({});
    EXPECT_EQ(qelt::app::read_thread_count(),
              std::min<std::size_t>(at_hand, 6));
  }
}

}  // namespace
