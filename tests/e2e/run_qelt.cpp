/*
 * Runs a program as a child process with chosen standard streams and limits, and collects its
 * output, exit status or signal. Everything the child needs is opened or built before the fork, so
 * that the child only rewires descriptors, applies limits and calls execve. The parent then drops
 * its copies of the child's ends, feeds input from a thread, and polls both outputs until they end
 * or the deadline passes. Last it reaps the child and joins the thread.
 */
#include "run_qelt.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "test_emulator.h"

namespace qelt::testing {
namespace {

// -1 stands for no descriptor, which close_fd skips and poll ignores.
struct Pipe {
  int read = -1;
  int write = -1;
};

// Close-on-exec matters here: a child that kept the write end of its own input pipe would never
// see that input end. The copies made by dup2 lose the flag and survive execve.
Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return Pipe{fds[0], fds[1]};
}

// Resetting to -1 makes a second call harmless, so the cleanup in run_qelt can close what the read
// loop may have closed already.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A raw pseudo-terminal: no echo, no line-feed translation.
void open_terminal(int& master, int& slave) {
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
}

// A short write goes on from where it stopped. Empty bytes write nothing, so an empty chunk is
// only a pause.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child closed its end
    done += static_cast<std::size_t>(n);
  }
}

// Reads everything from fd until end (EIO counts as the end for a terminal).
bool drain_once(int fd, std::string& into) {
  char buffer[65536];
  // One read per call, so a busy stream cannot starve the other. True means keep polling this
  // descriptor, false that it is finished.
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

const std::string& qelt_binary() {
  static const std::string path = QELT_BINARY;
  return path;
}

const std::vector<std::string>& emulator() {
  static const std::vector<std::string> words{QELT_EMULATOR_WORDS};
  return words;
}

// Gives all the bytes as one chunk without delay; a caller may push further chunks to add pauses.
RunOptions piped(std::vector<std::string> args, std::string stdin_bytes,
                 std::vector<std::string> env) {
  RunOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.stdin_chunks.push_back(
      {std::chrono::milliseconds(0), std::move(stdin_bytes)});
  return options;
}

RunResult run_qelt(const RunOptions& options) {
  // A child that closes its input early must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  const std::string binary =
      options.binary.empty() ? qelt_binary() : options.binary;
  std::vector<std::string> argv_text;
  if (!options.host_program) argv_text = emulator();
  argv_text.push_back(binary);
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  // These pointers reach into argv_text, which must not change from here on. They are built now
  // because allocating after the fork is not async-signal-safe.
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child gets these entries alone and inherits nothing from the test's environment.
  std::vector<std::string> env_text = options.env;
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  Pipe in_pipe;
  int in_master = -1;
  int in_slave = -1;
  if (options.stdin_mode == StdinMode::pipe) in_pipe = make_pipe();
  if (options.stdin_mode == StdinMode::terminal)
    open_terminal(in_master, in_slave);
  int null_fd = -1;
  if (options.stdin_mode == StdinMode::dev_null ||
      options.stdout_mode == StdoutMode::read_only) {
    null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  int file_fd = -1;
  if (options.stdin_mode == StdinMode::file) {
    file_fd =
        ::open(options.stdin_file.c_str(),
               (options.stdin_read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (file_fd < 0 || ::lseek(file_fd, options.stdin_offset, SEEK_SET) < 0) {
      throw std::runtime_error("cannot open " + options.stdin_file);
    }
  }
  int full_fd = -1;
  if (options.stdout_mode == StdoutMode::full) {
    full_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  const auto set_nonblocking = [](int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  };
  Pipe out_pipe;
  int out_master = -1;
  int out_slave = -1;
  if (options.stdout_mode == StdoutMode::pipe) out_pipe = make_pipe();
  // The flag belongs to this end's open file description, so the child sees it through its copy,
  // while the parent's end still blocks.
  if (options.stdin_nonblocking) set_nonblocking(in_pipe.read);
  if (options.stdout_nonblocking) set_nonblocking(out_pipe.write);
  if (options.stdout_mode == StdoutMode::terminal)
    open_terminal(out_master, out_slave);
  Pipe err_pipe = make_pipe();
  // The first processors of the test's own set, chosen before the fork.
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (options.processors != 0) {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
      throw std::runtime_error("sched_getaffinity failed");
    }
    // Takes the lowest allowed processors: from 2, 3 and 5 with two wanted, it keeps 2 and 3. If
    // fewer are allowed, it keeps them all.
    std::size_t kept = 0;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && kept < options.processors;
         ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &processors);
        ++kept;
      }
    }
  }

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Only async-signal-safe calls from here to execve.
    ::signal(SIGPIPE, SIG_DFL);
    // A mode that sets nothing here leaves -1, and the descriptor is then closed in the child.
    int in_fd = -1;
    if (options.stdin_mode == StdinMode::pipe) in_fd = in_pipe.read;
    if (options.stdin_mode == StdinMode::terminal) in_fd = in_slave;
    if (options.stdin_mode == StdinMode::dev_null) in_fd = null_fd;
    if (options.stdin_mode == StdinMode::file) in_fd = file_fd;
    int out_fd = -1;
    if (options.stdout_mode == StdoutMode::pipe) out_fd = out_pipe.write;
    if (options.stdout_mode == StdoutMode::terminal) out_fd = out_slave;
    if (options.stdout_mode == StdoutMode::read_only) out_fd = null_fd;
    if (options.stdout_mode == StdoutMode::full) out_fd = full_fd;
    if (options.stdout_mode == StdoutMode::terminal ||
        options.stdin_mode == StdinMode::terminal) {
      ::setsid();
    }
    if (in_fd >= 0) {
      ::dup2(in_fd, 0);
    } else {
      ::close(0);
    }
    if (out_fd >= 0) {
      ::dup2(out_fd, 1);
    } else {
      ::close(1);
    }
    if (options.stderr_closed) {
      ::close(2);
    } else {
      ::dup2(err_pipe.write, 2);
    }
    if (options.address_space_limit != 0) {
      const rlimit limit{options.address_space_limit,
                         options.address_space_limit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // Status 127 marks a failed setup, as it does for a failed execve.
    if (options.processors != 0 &&
        ::sched_setaffinity(0, sizeof processors, &processors) != 0) {
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  // Without these closes the parent would itself hold the output pipes open and never read their
  // end, and writes to a departed child's input would block instead of failing.
  close_fd(in_pipe.read);
  close_fd(in_slave);
  close_fd(null_fd);
  close_fd(file_fd);
  close_fd(full_fd);
  close_fd(out_pipe.write);
  close_fd(out_slave);
  close_fd(err_pipe.write);

  // The producer runs beside the reader so that neither side can block the
  // other.
  std::thread producer;
  // On a terminal the chunks are typed, and then it hangs up: the producer
  // takes the master and closes it.
  const bool typed = options.stdin_mode == StdinMode::terminal &&
                     !options.stdin_chunks.empty();
  if (options.stdin_mode == StdinMode::pipe || typed) {
    // The exchange leaves -1 behind, so only the thread closes the master. With no chunks the
    // master stays open until the child has ended, which makes a silent terminal and not a hangup.
    const int fd = typed ? std::exchange(in_master, -1) : in_pipe.write;
    producer = std::thread([fd, &options] {
      for (const auto& chunk : options.stdin_chunks) {
        std::this_thread::sleep_for(chunk.delay);
        write_all(fd, chunk.bytes);
      }
      ::close(fd);
    });
  }

  std::this_thread::sleep_for(options.stdout_read_delay);
  RunResult result;
  const int out_fd =
      options.stdout_mode == StdoutMode::pipe ? out_pipe.read : out_master;
  int err_fd = err_pipe.read;
  int live_out = out_fd;
  if (options.stdout_mode == StdoutMode::terminal)
    out_master = -1;  // live_out owns it
  // 0: a reader gone before anything was written, as `qelt ... | true`.
  if (options.close_stdout_after == 0) close_fd(live_out);
  // The timeout starts after the read delay, which does not count against it.
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (live_out >= 0 || err_fd >= 0) {
    pollfd fds[2] = {{live_out, POLLIN, 0}, {err_fd, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A poll that times out reports no events and comes back to this check.
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Tests for any event, not just POLLIN, since a hangup may come alone and the end must still
    // be read.
    if (fds[0].revents != 0 && !drain_once(live_out, result.out)) {
      close_fd(live_out);
    }
    if (fds[1].revents != 0 && !drain_once(err_fd, result.err)) {
      close_fd(err_fd);
    }
    // A read can bring up to 65536 bytes, so with a limit of 100 the surplus is cut off before the
    // reader goes away.
    if (live_out >= 0 && result.out.size() >= options.close_stdout_after) {
      result.out.resize(options.close_stdout_after);
      close_fd(live_out);
    }
  }
  close_fd(live_out);
  close_fd(err_fd);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Joined after the child is reaped, when writes to its input pipe fail at once. Delays still
  // left are slept out, and the thread uses options by reference, so it must end before the
  // return.
  if (producer.joinable()) producer.join();
  close_fd(in_master);
  close_fd(out_master);
  // Only one of the two applies: a child killed by a signal has no exit status.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace qelt::testing
