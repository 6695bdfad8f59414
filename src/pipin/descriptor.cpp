#include "pipin/descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/fatal_stop.h"

namespace qelt::pipin::pump_detail {
namespace {

constexpr std::size_t pipe_bytes = std::size_t{1} << 20;

// A call on standard input that failed, with the system's word for why.
base::Failure read_failed() {
  return base::Failure(base::FailureKind::read_failed,
                       std::string("standard input: ") + std::strerror(errno));
}

// Waits until descriptor has something to read, or cancel (when not -1)
// was written: false for cancel.
bool wait_readable(int descriptor, int cancel) {
  pollfd ready[2] = {{descriptor, POLLIN, 0}, {cancel, POLLIN, 0}};
  const nfds_t count = cancel >= 0 ? 2 : 1;
  for (;;) {
    const int got = ::poll(ready, count, -1);
    if (got < 0 && errno == EINTR) continue;
    // A poll that fails leaves it to the read to tell.
    return got < 0 || count == 1 || ready[1].revents == 0;
  }
}

}  // namespace

// The pump reads its own duplicate, so what it reads is the standard input
// of the moment it started, whatever later becomes of descriptor 0. The
// duplicate goes from 3 up: one that took a closed 0, 1 or 2 would turn a
// standard output or error that is not open into a copy of the input,
// which writes would then go into.
Descriptor duplicate_standard_input() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // A standard input that is not open reads as the end of input.
  if (fd < 0 && errno != EBADF) {
    base::stop_composed(read_failed());
  }
  return Descriptor(fd);
}

// A pipe of the default 64 KiB makes producer and pump take turns every
// 64 KiB; a wider one lets each read take more. Only ever widened, and any
// refusal (not a pipe, over the user's limit) is fine.
void widen_pipe(int descriptor) {
  if (descriptor < 0) return;
  const int size = ::fcntl(descriptor, F_GETPIPE_SZ);
  if (size >= 0 && static_cast<std::size_t>(size) < pipe_bytes) {
    ::fcntl(descriptor, F_SETPIPE_SZ, static_cast<int>(pipe_bytes));
  }
}

// A regular file never pauses and gives every read in full up to its end:
// its pieces are filled by one read each, and no read waits for a pause.
bool is_regular_file(int descriptor) {
  struct stat status {};
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
         S_ISREG(status.st_mode);
}

bool readable_within(int descriptor, int milliseconds) {
  pollfd ready{descriptor, POLLIN, 0};
  return ::poll(&ready, 1, milliseconds) > 0;
}

base::Failure out_of_memory() {
  return base::Failure(base::FailureKind::out_of_memory, "for the input");
}

// From 3 up, as the pump's duplicate of the input is.
int make_cancel() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

ReadOutcome read_some(int descriptor, base::InputBuffer& buffer,
                      std::size_t most, int cancel) {
  if (descriptor < 0) return {};
  if (!buffer.make_room(most)) return {0, out_of_memory()};
  for (;;) {
    if (cancel >= 0 && !wait_readable(descriptor, cancel)) {
      return {0, std::nullopt, true};
    }
    const ssize_t got = ::read(descriptor, buffer.end(), most);
    if (got >= 0) {
      buffer.commit(static_cast<std::size_t>(got));
      return {static_cast<std::size_t>(got), std::nullopt};
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard input: wait until it has something.
      if (cancel < 0) wait_readable(descriptor, -1);
      continue;
    }
    return {0, read_failed()};
  }
}

}  // namespace qelt::pipin::pump_detail
