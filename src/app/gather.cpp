#include "app/gather.h"

#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/fatal_stop.h"
#include "base/utf8.h"

namespace qelt::app {
namespace {

constexpr std::string_view default_attempt_limit = "1500";

// An optional single "+", then one or more ASCII digits, at most 4294967295.
std::optional<std::uint32_t> parse_attempt_limit(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    // Checked per digit, so no run of digits can overflow the 64-bit sum.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

constexpr std::chrono::milliseconds terminal_first_wait{50};

// On a terminal nobody may ever type: its first data is waited for at most
// 50 ms plus one millisecond per attempt. True when something (data or the
// end of input) is there to read in time.
bool terminal_has_input(std::uint32_t attempt_limit) {
  if (attempt_limit == 0) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + terminal_first_wait +
                                     std::chrono::milliseconds(attempt_limit);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int timeout =
        static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX));
    const int got = ::poll(&ready, 1, timeout);
    if (got > 0) return true;
    if (got < 0 && errno != EINTR) return true;  // the read will tell
  }
}

// A decimal from 1 up, nothing else; a large one counts as max_threads.
std::optional<std::size_t> parse_thread_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = std::min(value * 10 + static_cast<std::size_t>(digit - '0'),
                     max_threads);
  }
  if (value == 0) return std::nullopt;
  return value;
}

// A setting as the user wrote it, on one line: bytes outside printable
// ASCII as \xHH escapes, and a long value cut short.
std::string shown_setting(std::string_view name, std::string_view value) {
  constexpr std::size_t most_shown = 64;
  std::string shown = std::string(name) + "=\"";
  for (const char byte : value.substr(0, most_shown)) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7f && byte != '"' && byte != '\\') {
      shown += byte;
      continue;
    }
    constexpr char hex[] = "0123456789abcdef";
    shown += "\\x";
    shown += hex[code >> 4];
    shown += hex[code & 0xf];
  }
  shown += value.size() > most_shown ? "\"..." : "\"";
  return shown;
}

// Workers past this many only cost when the input comes through a pipe:
// the producer and the pump, one thread reading it, hand pieces over no
// faster than about this many search them, and each more holds more pieces
// in flight, in memory that is not in a cache. A regular file is read at
// the speed of memory, which keeps every processor busy.
constexpr std::size_t most_piped_threads = 6;

bool input_is_regular_file() {
  struct stat status {};
  return ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::size_t processors_at_hand() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return std::clamp<std::size_t>(static_cast<std::size_t>(count), 1,
                                 max_threads);
}

std::uint32_t read_attempt_limit() {
  std::string_view text = default_attempt_limit;
  if (const char* value = std::getenv("QELT_LIMIT_ATTEMPT")) {
    // A value that is not UTF-8 counts as unset.
    if (base::is_valid_utf8(value)) text = value;
  }
  const std::optional<std::uint32_t> limit = parse_attempt_limit(text);
  if (!limit) {
    base::stop_composed(
        base::Failure(base::FailureKind::bad_setting,
                      shown_setting("QELT_LIMIT_ATTEMPT", text) +
                          " is not an unsigned 32-bit decimal"));
  }
  return *limit;
}

std::size_t read_thread_count() {
  const char* value = std::getenv("QELT_THREADS");
  if (value == nullptr) {
    const std::size_t processors = processors_at_hand();
    if (input_is_regular_file()) return processors;
    return std::min(processors, most_piped_threads);
  }
  const std::optional<std::size_t> count = parse_thread_count(value);
  if (!count) {
    base::stop_composed(
        base::Failure(base::FailureKind::bad_setting,
                      shown_setting("QELT_THREADS", value) +
                          " is not a count of threads from 1 up"));
  }
  return *count;
}

bool input_may_come(std::uint32_t attempt_limit) {
  // Only a terminal has a deadline: a pipe, file or socket is waited for
  // however long its producer takes, as by every filter.
  return ::isatty(STDIN_FILENO) != 1 || terminal_has_input(attempt_limit);
}

}  // namespace qelt::app
