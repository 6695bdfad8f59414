#include "base/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/fatal_stop.h"

namespace qelt::base {
namespace {

bool is_open(int descriptor) {
  return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

bool print_stdout(std::string_view text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      // An open file left non-blocking by whoever shares it (its flags are
      // theirs too, so they stay): wait until the reader makes room.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      // A standard output that was never open swallows everything; one that
      // is open but refuses writes (open for reading only) is a failure.
      return errno == EBADF && !is_open(STDOUT_FILENO);
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

void print_or_stop(std::string_view text) {
  if (print_stdout(text)) return;
  const int error = errno;
  stop_composed(
      Failure(FailureKind::write_failed,
              std::string("standard output: ") + std::strerror(error)));
}

}  // namespace qelt::base
