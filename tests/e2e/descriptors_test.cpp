// How the built binary meets the descriptors it is given: closed ones, a
// file open for reading and writing, non-blocking pipes, regular files at
// any offset, and an address-space limit at any thread count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;
using qelt::testing::RunOptions;
using qelt::testing::RunResult;
using qelt::testing::StdinChunk;
using qelt::testing::StdinMode;
using qelt::testing::StdoutMode;
using std::chrono::milliseconds;

constexpr std::string_view matching = "metadata: {name: x}\n";
constexpr std::string_view printed = "---\nmetadata:\n  name: x\n";

// A file of the test's own, removed at its end.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes) {
    char name[] = "/tmp/qelt-e2e-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = name;
    const bool written = ::write(fd, bytes.data(), bytes.size()) ==
                         static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + path_);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string bytes() const {
    std::string text;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    char block[4096];
    for (ssize_t got = 0;
         fd >= 0 && (got = ::read(fd, block, sizeof block)) > 0;) {
      text.append(block, static_cast<std::size_t>(got));
    }
    if (fd >= 0) ::close(fd);
    return text;
  }

 private:
  std::string path_;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Races between the program's own descriptors and a closed 0, 1 or 2 show
// in some runs only: each case runs this many times, four at once, which
// makes them likelier too.
constexpr int race_runs = 200;

// run(i) for every i below race_runs; the first fault it tells, or "".
std::string repeat_at_once(const std::function<std::string(int)>& run) {
  std::mutex mutex;
  std::string first_fault;
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = next++; i < race_runs; i = next++) {
        std::string fault = run(i);
        const std::lock_guard lock(mutex);
        if (!fault.empty() && first_fault.empty()) {
          first_fault = "run " + std::to_string(i) + ": " + fault;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return first_fault;
}

// A sanitizer's runtime makes descriptors of its own while the program
// runs (pipes that test whether memory can be read), and these take a
// closed 0 or 1 for a moment: the races are the runtime's there.
constexpr const char* sanitizer_descriptors =
    "the sanitizer's own pipes take the lowest free descriptors";

TEST(descriptors, a_closed_output_never_takes_the_input) {
  if (sanitized) GTEST_SKIP() << sanitizer_descriptors;
  // Standard input is a file open for reading and writing: a descriptor of
  // the program's own that took the closed 1 or 2 would write into it.
  struct Case {
    const char* name;
    const char* search;
    StdoutMode out;
    bool stderr_closed;
  };
  const Case cases[] = {
      {"a match, standard output closed", "x", StdoutMode::closed, false},
      {"no match, standard output full, standard error closed", "y",
       StdoutMode::full, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile input(matching);
    const std::string fault = repeat_at_once([&](int) {
      RunOptions options;
      options.args = {c.search};
      options.stdin_mode = StdinMode::file;
      options.stdin_file = input.path();
      options.stdin_read_write = true;
      options.stdout_mode = c.out;
      options.stderr_closed = c.stderr_closed;
      run_qelt(options);
      return input.bytes() == matching ? "" : "the input file changed";
    });
    EXPECT_EQ(fault, "");
    EXPECT_EQ(input.bytes(), matching);
  }
}

TEST(descriptors, a_closed_output_counts_every_write_as_done) {
  if (sanitized) GTEST_SKIP() << sanitizer_descriptors;
  struct Case {
    const char* name;
    const char* search;
    StdinMode in;
    std::string input;
    int status;
  };
  const Case cases[] = {
      {"a match", "x", StdinMode::pipe, std::string(matching), 0},
      {"no match: the failure screen", "y", StdinMode::pipe,
       std::string(matching), 101},
      {"an empty pipe: the no-data screen", "x", StdinMode::pipe, "", 101},
      {"standard input closed too", "x", StdinMode::closed, "", 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fault = repeat_at_once([&](int) -> std::string {
      RunOptions options = piped({c.search}, c.input);
      options.stdin_mode = c.in;
      options.stdout_mode = StdoutMode::closed;
      const RunResult result = run_qelt(options);
      if (result.signal != 0) return "signal " + std::to_string(result.signal);
      if (result.status != c.status) {
        return "status " + std::to_string(result.status);
      }
      if (!result.err.empty()) return "standard error: " + result.err;
      return "";
    });
    EXPECT_EQ(fault, "");
  }
}

// Documents that all match, so that the output is as long as the input.
std::string matches(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    text +=
        "---\nmetadata:\n  name: x\ndata:\n  pad: " + std::string(200, 'p') +
        "\n";
  }
  return text;
}

TEST(descriptors, non_blocking_pipes_are_waited_on) {
  // The pipe's open file is shared with whoever left it non-blocking: a
  // full pipe or an empty one is a wait, never a failed write or read.
  const std::string input = matches(std::size_t{8} << 20);
  const RunResult blocking = run_qelt(piped({"x"}, input));
  ASSERT_EQ(blocking.status, 0);
  ASSERT_EQ(blocking.out.size(), input.size());

  RunOptions late_reader = piped({"x"}, input);
  late_reader.stdout_nonblocking = true;
  late_reader.stdout_read_delay = milliseconds(500);
  RunOptions slow_producer;
  slow_producer.args = {"x"};
  slow_producer.stdin_nonblocking = true;
  slow_producer.stdin_chunks = {{milliseconds(200), input.substr(0, 1000)},
                                {milliseconds(200), input.substr(1000)}};
  for (const RunOptions* options : {&late_reader, &slow_producer}) {
    SCOPED_TRACE(options == &late_reader ? "a full standard output"
                                         : "an empty standard input");
    const RunResult result = run_qelt(*options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == blocking.out)
        << result.out.size() << " bytes of " << blocking.out.size();
    EXPECT_EQ(result.err, "");
  }
}

// Many pieces of documents, the one match last, after a document larger
// than a piece.
std::string long_stream() {
  std::string text =
      "---\nbig: " + std::string(std::size_t{3} << 20, 'b') + "\n";
  for (int i = 0; text.size() < (std::size_t{6} << 20); ++i) {
    text += "---\nkind: ConfigMap\nmetadata:\n  name: app-" +
            std::to_string(i) + "\ndata:\n  motd: caf\xc3\xa9\n";
  }
  return text + "---\n" + std::string(matching);
}

TEST(descriptors, a_regular_file_reads_as_the_same_bytes_piped) {
  const std::string stream = long_stream();
  // A start that is not a stream: only a read from the file's offset on
  // goes past it.
  const std::string before = "{unclosed: [\n";
  const TempFile plain(stream);
  const TempFile offset(before + stream);
  const TempFile no_final_break(std::string(matching, 0, matching.size() - 1));
  const TempFile empty("");
  struct Case {
    const char* name;
    const TempFile& file;
    bool read_write;
    std::size_t offset;
    const char* threads;
    int status;
    std::string_view out;
  };
  const Case cases[] = {
      {"read-only, one thread", plain, false, 0, "1", 0, printed},
      {"read-only, many threads", plain, false, 0, "6", 0, printed},
      {"read and write", plain, true, 0, "3", 0, printed},
      {"from an offset past a bad start", offset, false, before.size(), "3", 0,
       printed},
      {"no final line break", no_final_break, false, 0, "2", 0, printed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.args = {"x"};
    options.env = {std::string("QELT_THREADS=") + c.threads};
    options.stdin_mode = StdinMode::file;
    options.stdin_file = c.file.path();
    options.stdin_read_write = c.read_write;
    options.stdin_offset = static_cast<long>(c.offset);
    const RunResult result = run_qelt(options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
  RunOptions options;
  options.args = {"x"};
  options.stdin_mode = StdinMode::file;
  options.stdin_file = empty.path();
  const RunResult result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_NE(result.out.find("you must send data using pipe"),
            std::string::npos);
}

TEST(descriptors, an_address_space_limit_fits_every_thread_count) {
  if (sanitized) GTEST_SKIP() << "an address space limit breaks the sanitizers";
  // What a run needs must not grow with its threads beyond their pieces:
  // a 12.7 MB stream fits in 256 MiB on one thread as on 64.
  std::string stream;
  for (int i = 0; stream.size() < 12'700'000; ++i) {
    stream += "---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: app-" +
              std::to_string(i) + "\ndata:\n  motd: caf\xc3\xa9\n";
  }
  stream += "---\n" + std::string(matching);
  const TempFile file(stream);
  for (const bool from_file : {false, true}) {
    for (const char* threads : {"1", "3", "8", "64"}) {
      SCOPED_TRACE(std::string(from_file ? "a file, " : "a pipe, ") + threads +
                   " threads");
      RunOptions options = piped({"x"}, from_file ? "" : stream,
                                 {std::string("QELT_THREADS=") + threads});
      if (from_file) {
        options.stdin_mode = StdinMode::file;
        options.stdin_file = file.path();
      }
      options.address_space_limit = std::size_t{256} << 20;
      const RunResult result = run_qelt(options);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, printed);
      EXPECT_EQ(result.err, "");
    }
  }
}

}  // namespace
