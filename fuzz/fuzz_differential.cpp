// Fuzz target: the same text into qelt's reader and into libfyaml, which
// must agree on whether it is YAML and, if it is, on its events in the
// yaml-test-suite notation. libfyaml runs in its own process
// (libfyaml_events.cpp), as it crashes and hangs on some inputs of its own;
// such an input is passed over. Differences where qelt is right are listed
// in known_differences.h. Any other one is printed and stops the run, or,
// with QELT_DIFFERENTIAL_REPORT set, is printed (the first few of each kind)
// and the run goes on; set to "all", it names each known difference met.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz/known_differences.h"
#include "reader/reader.h"
#include "tools/event_format.h"

extern char** environ;

namespace {

using qelt::fuzz::Reading;

// libfyaml-events --serve, started on first use and again after it died.
class Libfyaml {
 public:
  Libfyaml() { std::signal(SIGPIPE, SIG_IGN); }
  Libfyaml(const Libfyaml&) = delete;
  Libfyaml& operator=(const Libfyaml&) = delete;
  ~Libfyaml() { stop(); }

  /// libfyaml's reading, or nullopt when it crashed or took too long.
  std::optional<Reading> read(std::string_view input) {
    if (pid_ < 0 && !start()) return std::nullopt;
    std::string request(4, '\0');
    put_length(request, input.size());
    request.append(input);
    unsigned char header[5];
    std::optional<Reading> reading;
    if (write_all(request) && read_exactly(header, sizeof header)) {
      Reading answer;
      answer.accepted = header[0] == 0;
      answer.events.resize(length_of(header + 1));
      if (read_exactly(answer.events.data(), answer.events.size())) {
        reading = std::move(answer);
      }
    }
    if (!reading) stop();
    return reading;
  }

 private:
  // Long enough for any input libFuzzer makes; a read that takes longer is
  // one of libfyaml's hangs.
  static constexpr int answer_timeout_ms = 3000;

  bool start() {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return false;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // libfyaml reports every fault it finds on standard error.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* path = worker_path();
    char serve[] = "--serve";
    char* arguments[] = {const_cast<char*>(path), serve, nullptr};
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, path, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (error != 0) {
      std::fprintf(stderr, "fuzz_differential: cannot start %s\n", path);
      std::abort();
    }
    pid_ = pid;
    to_ = to_child[1];
    from_ = from_child[0];
    return true;
  }

  void stop() {
    if (pid_ < 0) return;
    close(to_);
    close(from_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  static const char* worker_path() {
    if (const char* path = std::getenv("QELT_LIBFYAML_EVENTS")) return path;
    return QELT_LIBFYAML_EVENTS;
  }

  static void put_length(std::string& into, std::size_t length) {
    for (std::size_t i = 0; i < 4; ++i) {
      into[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
  }
  static std::size_t length_of(const unsigned char* bytes) {
    return std::size_t{bytes[0]} | std::size_t{bytes[1]} << 8 |
           std::size_t{bytes[2]} << 16 | std::size_t{bytes[3]} << 24;
  }

  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(to_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool read_exactly(void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
      pollfd wait{from_, POLLIN, 0};
      const int ready = poll(&wait, 1, answer_timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      const ssize_t n = ::read(from_, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

Libfyaml libfyaml;

Reading read_with_qelt(std::string_view input) {
  qelt::tools::EventFormatter formatter;
  const auto failure = qelt::reader::read_stream(input, formatter);
  if (!failure) return {true, formatter.text(), {}, 0, 0};
  // The tables look at the bytes where qelt stopped: the column in bytes.
  const std::size_t offset = failure->offset;
  std::size_t line_start = offset;
  while (line_start > 0 && input[line_start - 1] != '\n' &&
         input[line_start - 1] != '\r') {
    --line_start;
  }
  const std::uint64_t byte_column = offset - line_start + 1;
  return {false,         formatter.text(), failure->message,
          failure->line, byte_column,      failure->refusal};
}

// At most this many bytes of an input or of events in a report.
constexpr std::size_t shown_bytes = 1500;

std::string shortened(std::string text) {
  if (text.size() > shown_bytes) text.replace(shown_bytes, text.npos, "...\n");
  return text;
}

void print_reading(const char* who, const Reading& reading) {
  std::string verdict = reading.accepted ? "accepts" : "rejects";
  if (!reading.failure.empty()) {
    verdict += " at " + std::to_string(reading.line) + ":" +
               std::to_string(reading.column) + ", " + reading.failure;
  }
  std::fprintf(stderr, "%s %s\n%s", who, verdict.c_str(),
               reading.accepted ? shortened(reading.events).c_str() : "");
}

// For a long report run: whether this difference is one of the first few
// of its kind (the two verdicts, qelt's failure, a C0 control or not).
bool first_of_its_kind(const Reading& ours, const Reading& theirs,
                       std::string_view input) {
  static std::map<std::string, int> seen;
  const bool c0 = std::any_of(input.begin(), input.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
           c != '\r';
  });
  const std::string kind =
      std::to_string(ours.accepted) + std::to_string(theirs.accepted) +
      std::to_string(c0) + std::to_string(static_cast<int>(ours.refusal));
  return ++seen[kind] <= 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // qelt's reader sees only checked UTF-8, and libfyaml hangs on some
  // malformed UTF-8.
  if (!qelt::base::is_valid_utf8(input)) return 0;
  const std::optional<Reading> theirs = libfyaml.read(input);
  if (!theirs) return 0;
  const Reading ours = read_with_qelt(input);
  if (ours.accepted == theirs->accepted &&
      (!ours.accepted || ours.events == theirs->events)) {
    return 0;
  }
  const qelt::fuzz::Difference difference{
      input, ours, *theirs, read_with_qelt,
      [](std::string_view text) { return libfyaml.read(text); }};
  const char* report_mode = std::getenv("QELT_DIFFERENTIAL_REPORT");
  const bool report = report_mode != nullptr;
  if (const char* known = qelt::fuzz::known_difference(difference)) {
    if (report && std::string_view(report_mode) == "all") {
      std::fprintf(stderr, "fuzz_differential: known: %s\n", known);
    }
    return 0;
  }
  if (report && !first_of_its_kind(ours, *theirs, input)) return 0;
  std::string shown;
  qelt::tools::append_escaped(shown, input);
  std::fprintf(stderr,
               "fuzz_differential: qelt and libfyaml differ on \"%s\"\n",
               shortened(shown).c_str());
  print_reading("qelt", ours);
  print_reading("libfyaml", *theirs);
  if (!report) std::abort();
  return 0;
}
