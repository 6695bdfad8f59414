// Benchmark helper: runs a command with the caller's standard input and
// output, then reports its wall-clock seconds, peak resident memory and the
// processor time it took.
//   run_measured REPORT_FILE PROGRAM [ARGS...]
// writes "SECONDS MAX_RSS_KIB EXIT_STATUS CPU_SECONDS" to REPORT_FILE, the
// last being user and system time together, of all the command's threads.
// The command's own figures come from wait4, so the time spent in the
// helper is not counted in them.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT_FILE PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 2;
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) +
           static_cast<double>(time.tv_usec) / 1e6;
  };
  std::fprintf(report, "%.6f %ld %d %.6f\n", elapsed.count(), usage.ru_maxrss,
               exit_status, seconds(usage.ru_utime) + seconds(usage.ru_stime));
  std::fclose(report);
  return 0;
}
