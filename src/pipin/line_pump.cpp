#include "pipin/line_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/fatal_stop.h"
#include "base/input_buffer.h"
#include "base/utf8.h"

namespace qelt::pipin {
namespace {

// Large reads keep the pump at pipe speed; a pipe gives at most what it holds.
constexpr std::size_t read_block = std::size_t{1} << 20;

// Owns one descriptor; closes it when the pump ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// The pump reads its own duplicate, so what it reads is the standard input
// of the moment it started, whatever later becomes of descriptor 0.
Descriptor duplicate_standard_input() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  // A standard input that is not open reads as the end of input.
  if (fd < 0 && errno != EBADF) {
    base::stop_composed(std::string("standard input cannot be read: ") +
                        std::strerror(errno));
  }
  return Descriptor(fd);
}

// A pipe of the default 64 KiB makes producer and pump take turns every
// 64 KiB; a wider one lets each read take up to a whole block. Only ever
// widened, and any refusal (not a pipe, over the user's limit) is fine.
void widen_pipe(int descriptor) {
  if (descriptor < 0) return;
  const int size = ::fcntl(descriptor, F_GETPIPE_SZ);
  if (size >= 0 && static_cast<std::size_t>(size) < read_block) {
    ::fcntl(descriptor, F_SETPIPE_SZ, static_cast<int>(read_block));
  }
}

// What one read gave: bytes (0 at the end of input), or why it failed.
struct ReadOutcome {
  std::size_t bytes = 0;
  std::optional<std::string> failure;
};

// Reads what is there into the buffer's room.
ReadOutcome read_some(int descriptor, base::InputBuffer& buffer) {
  if (descriptor < 0) return {};
  if (!buffer.make_room(read_block)) return {0, "out of memory for the input"};
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer.end(), read_block);
    if (got >= 0) return {static_cast<std::size_t>(got), std::nullopt};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard input: wait until it has something.
      pollfd ready{descriptor, POLLIN, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    return {0, std::string("reading standard input failed: ") +
                   std::strerror(errno)};
  }
}

bool valid_lines(std::string_view lines) {
  return base::valid_utf8_prefix(lines) == lines.size();
}

constexpr std::string_view not_utf8 =
    "a line of standard input is not valid UTF-8";

void run_pump(Descriptor input, LineSender sender) noexcept {
  try {
    // A refused hand-over means the main thread stopped listening: the
    // pump has nobody left to tell and simply ends.
    static_cast<void>(pump_lines(input.get(), sender));
  } catch (const std::bad_alloc&) {
    // The channel's queue could not grow; the main thread is told if it
    // still can be.
    try {
      static_cast<void>(sender.send(ReadFailure{"out of memory", true}));
    } catch (...) {
    }
  }
}

}  // namespace

bool pump_lines(int descriptor, LineSender& sender) {
  widen_pipe(descriptor);
  base::InputBuffer buffer;
  std::size_t checked = 0;  // bytes of whole lines checked and handed over
  for (;;) {
    const ReadOutcome read = read_some(descriptor, buffer);
    if (read.failure) {
      return sender.send(ReadFailure{*read.failure, !buffer.empty()});
    }
    if (read.bytes == 0) break;
    const char* fresh = buffer.end();
    buffer.commit(read.bytes);
    // A code point never holds "\n", so checking up to the last "\n" checks
    // whole lines; the cut line after it waits for the next read.
    const void* last = ::memrchr(fresh, '\n', read.bytes);
    if (last == nullptr) continue;
    const auto lines_end = static_cast<std::size_t>(
                               static_cast<const char*>(last) - buffer.data()) +
                           1;
    if (!valid_lines(buffer.view().substr(checked, lines_end - checked))) {
      return sender.send(ReadFailure{std::string(not_utf8), true});
    }
    if (!sender.send(LinePiece{checked, lines_end - checked})) return false;
    checked = lines_end;
  }
  // The last line may lack its "\n".
  if (buffer.size() > checked) {
    if (!valid_lines(buffer.view().substr(checked))) {
      return sender.send(ReadFailure{std::string(not_utf8), true});
    }
    if (!sender.send(LinePiece{checked, buffer.size() - checked})) return false;
  }
  // The pump stops at the end of input: nothing more is ever sent.
  return sender.send(InputEnd{std::move(buffer)});
}

LineReceiver start_line_pump() {
  auto [sender, receiver] = open_line_channel();
  Descriptor input = duplicate_standard_input();
  try {
    // Detached, never joined: a pump blocked on a silent terminal must not
    // keep the program from ending.
    std::thread(run_pump, std::move(input), std::move(sender)).detach();
  } catch (const std::exception&) {
    base::stop_composed("the line pump thread cannot be started");
  }
  return std::move(receiver);
}

}  // namespace qelt::pipin
