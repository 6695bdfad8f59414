#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pipin/pump.h"
#include "support/pump_on.h"

namespace {

using qelt::pipin::Piece;
using qelt::pipin::PieceSource;
using qelt::pipin::PumpEnd;
using qelt::pipin::PumpOptions;
using qelt::testing::start_pump_on;

struct Write {
  int delay_ms = 0;  // waited before the bytes are written
  std::string bytes;
};

// A pipe whose writing end a thread fills with the writes, one by one, then
// closes; its reading end goes to a pump.
class FedPipe {
 public:
  explicit FedPipe(std::vector<Write> writes) {
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_end_ = fds[0];
    writer_ = std::thread([fd = fds[1], writes = std::move(writes)] {
      for (const Write& write : writes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(write.delay_ms));
        std::string_view left = write.bytes;
        while (!left.empty()) {
          const ssize_t n = ::write(fd, left.data(), left.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          left.remove_prefix(static_cast<std::size_t>(n));
        }
      }
      ::close(fd);
    });
  }
  ~FedPipe() { writer_.join(); }
  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;
  /// The reading end, for the pump to own.
  [[nodiscard]] int take_read_end() { return std::exchange(read_end_, -1); }

 private:
  int read_end_ = -1;
  std::thread writer_;
};

// A regular file holding bytes, open for reading at offset; removed at
// once, so only the descriptor keeps it.
int file_holding(std::string_view bytes, std::size_t offset = 0) {
  char name[] = "/tmp/qelt-pump-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::unlink(name);
  std::string_view left = bytes;
  while (!left.empty()) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n <= 0) throw std::runtime_error("write");
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
  return fd;
}

std::string documents(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "---\nmetadata:\n  name: app-" + std::to_string(i) + "\n";
  }
  return text;
}

// A piece as taken, its bytes copied.
struct Taken {
  std::size_t index = 0;
  std::uint64_t end = 0;
  std::string text;
};

// Every piece of source, taken by receivers threads at once, in index
// order. A piece's buffer is given back once copied, to be filled again
// while the others are taken.
std::vector<Taken> receive_all(PieceSource& source, int receivers) {
  std::mutex mutex;
  std::vector<Taken> pieces;
  std::vector<std::thread> threads;
  for (int i = 0; i < receivers; ++i) {
    threads.emplace_back([&] {
      while (std::optional<Piece> piece = source.next()) {
        Taken copy{piece->index, piece->end, std::string(piece->text.view())};
        source.recycle(std::move(piece->text));
        const std::lock_guard lock(mutex);
        pieces.push_back(std::move(copy));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::sort(pieces.begin(), pieces.end(),
            [](const Taken& a, const Taken& b) { return a.index < b.index; });
  return pieces;
}

TEST(pump, pieces_are_whole_documents_in_order_and_cover_the_input) {
  struct Case {
    const char* name;
    std::vector<Write> writes;
    bool larger_document = false;  // one is larger than a piece
  };
  const std::string many = documents(40000);  // over a MiB
  const std::string huge = "---\nlist: [" + std::string(3 << 20, 'x') + "]\n";
  const Case cases[] = {
      {"many documents at once", {{0, many}}},
      {"documents cut across writes with pauses",
       {{0, "---\na: 1\n--"}, {30, "-\nb: 2\n---"}, {30, "\nc: 3\n"}}},
      {"one document larger than a piece", {{0, huge + many}}, true},
      {"no final line feed", {{0, "a: 1\n---\nb"}}},
  };
  // A file is read in reads that fill pieces, a pipe as the bytes come;
  // the pump's thread reads, or the receivers, several at once, do.
  for (const bool from_file : {false, true}) {
    for (const bool by_receivers : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (from_file ? ", from a file" : "") +
                     (by_receivers ? ", read by the receivers" : ""));
        std::string expected;
        for (const Write& write : c.writes) expected += write.bytes;
        FedPipe pipe(from_file ? std::vector<Write>{} : c.writes);
        const int descriptor =
            from_file ? file_holding("ahead of the offset\n" + expected, 20)
                      : pipe.take_read_end();
        PumpOptions options;
        options.piece_bytes = 64 << 10;
        PieceSource source = start_pump_on(descriptor, options);
        if (by_receivers) source.share_reading();
        const std::vector<Taken> pieces =
            receive_all(source, by_receivers ? 3 : 1);
        std::string covered;
        for (std::size_t index = 0; index < pieces.size(); ++index) {
          const Taken& piece = pieces[index];
          EXPECT_EQ(piece.index, index);
          const std::string_view text = piece.text;
          ASSERT_FALSE(text.empty());
          // Every piece after the first begins with a document.
          if (!covered.empty()) {
            EXPECT_TRUE(text.starts_with("---")) << text;
          }
          // Reads fill a piece and it goes at its last boundary: pieces of
          // small documents are never larger. (After a document larger
          // than a piece, what its last read brought goes at the first
          // boundary past a piece's size.)
          if (!c.larger_document) {
            EXPECT_LE(text.size(), options.piece_bytes);
          }
          EXPECT_EQ(piece.end, covered.size() + text.size());
          covered += text;
        }
        EXPECT_TRUE(covered == expected);
        const PumpEnd end = source.end();
        EXPECT_EQ(end.bytes, expected.size());
        EXPECT_FALSE(end.failure.has_value());
      }
    }
  }
}

TEST(pump, a_pause_hands_over_the_documents_so_far) {
  // The first documents must come while the producer still holds back.
  FedPipe pipe({{0, "---\na: 1\n---\nb: 2\n"}, {2000, "---\nc: 3\n"}});
  PieceSource source = start_pump_on(pipe.take_read_end());
  const auto start = std::chrono::steady_clock::now();
  std::optional<Piece> first = source.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(first->text.view(), "---\na: 1\n");
  std::string rest;
  while (std::optional<Piece> piece = source.next()) rest += piece->text.view();
  EXPECT_EQ(rest, "---\nb: 2\n---\nc: 3\n");
}

TEST(pump, failed_read_is_told_as_a_value) {
  // Reading a directory fails with EISDIR.
  const int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  PieceSource source = start_pump_on(directory);
  EXPECT_FALSE(source.next().has_value());
  const PumpEnd end = source.end();
  ASSERT_TRUE(end.failure.has_value());
  EXPECT_EQ(end.failure->kind, qelt::base::FailureKind::read_failed);
  EXPECT_EQ(end.failure->detail, "standard input: Is a directory");
  EXPECT_EQ(end.bytes, 0U);
}

TEST(pump, an_abandoned_source_ends_the_pump) {
  FedPipe pipe({{0, documents(200000)}});
  PumpOptions options;
  options.piece_bytes = 4 << 10;
  PieceSource source = start_pump_on(pipe.take_read_end(), options);
  ASSERT_TRUE(source.next().has_value());
  // The pump stops at its next hand-over and closes the pipe: the writer
  // then fails instead of blocking, and the test ends.
  source.abandon();
}

TEST(pump, an_abandoned_source_calls_off_a_receivers_read) {
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  PieceSource source = start_pump_on(fds[0]);
  // Asked before the first byte: the pump's thread stops at its first read.
  source.share_reading();
  const std::string_view bytes = "---\na: 1\n---\nb: 2\n";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  std::optional<Piece> first = source.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->text.view(), "---\na: 1\n");
  // The next piece is this receiver's to read, and the producer holds
  // back: the read waits until the source is abandoned.
  std::optional<Piece> second{Piece{}};
  std::thread receiver([&] { second = source.next(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  source.abandon();
  receiver.join();
  EXPECT_FALSE(second.has_value());
  // The reading end was closed: the producer fails instead of blocking.
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

}  // namespace
