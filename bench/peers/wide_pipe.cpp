// Benchmark helper: widens the pipe on standard input to BYTES, as qelt
// widens its own, then runs the command in its place; `cat FILE |
// wide_pipe 1048576 cat` is the pipe floor qelt is measured against.
//   wide_pipe BYTES PROGRAM [ARGS...]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BYTES PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const long bytes = std::strtol(argv[1], nullptr, 10);
  if (::fcntl(0, F_SETPIPE_SZ, static_cast<int>(bytes)) < 0) {
    std::perror("wide_pipe: F_SETPIPE_SZ");
    return 2;
  }
  ::execvp(argv[2], argv + 2);
  std::perror("wide_pipe: exec");
  return 127;
}
