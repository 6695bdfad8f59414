// Benchmark helper: `cat` with its pipes widened to 1 MiB, as qelt widens
// its own standard input, so that `cat FILE | wide_pipe_cat` is the pipe's
// floor for qelt's figures. A pipe of the default 64 KiB makes the writer
// and the reader take turns every 64 KiB.
//   wide_pipe_cat < IN > OUT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace {

constexpr int pipe_bytes = 1 << 20;
constexpr std::size_t block = std::size_t{256} << 10;

// Only a pipe can be widened; anything else refuses, which is fine.
void widen(int descriptor) {
  const int size = ::fcntl(descriptor, F_GETPIPE_SZ);
  if (size >= 0 && size < pipe_bytes) {
    ::fcntl(descriptor, F_SETPIPE_SZ, pipe_bytes);
  }
}

bool write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main() {
  widen(STDIN_FILENO);
  widen(STDOUT_FILENO);
  std::vector<char> buffer(block);
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 1;
    if (got == 0) return 0;
    if (!write_all(buffer.data(), static_cast<std::size_t>(got))) return 1;
  }
}
