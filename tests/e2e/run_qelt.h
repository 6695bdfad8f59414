// Runs the built qelt binary as a user's shell would: real pipes, exactly the
// environment given, and pseudo-terminals where a case needs a terminal.
// Shared by the end-to-end tests and the golden-case runner.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qelt::testing {

enum class StdinMode {
  pipe,      // the chunks below, then end of input
  closed,    // descriptor 0 not open
  terminal,  // a pseudo-terminal: the chunks typed, then a hang-up; or
             // with no chunks, nothing typed
  dev_null,  // /dev/null
  file,      // stdin_file, opened as the options below say
};

enum class StdoutMode {
  pipe,       // read to the end
  closed,     // descriptor 1 not open
  terminal,   // a pseudo-terminal in raw mode, so bytes arrive unchanged
  read_only,  // /dev/null open for reading only: every write fails
  full,       // /dev/full: every write fails for want of room
};

struct StdinChunk {
  std::chrono::milliseconds delay{0};  // waited before this chunk is written
  std::string bytes;
};

struct RunOptions {
  std::vector<std::string> args;  // user arguments, program name aside
  std::vector<std::string> env;   // "NAME=value" entries, nothing else
  StdinMode stdin_mode = StdinMode::pipe;
  std::vector<StdinChunk> stdin_chunks;
  StdoutMode stdout_mode = StdoutMode::pipe;
  /// With a pipe: close the reading end once this many bytes have arrived
  /// (0: at once, before the child writes anything).
  std::size_t close_stdout_after = static_cast<std::size_t>(-1);
  std::chrono::milliseconds timeout{30000};
  /// When not 0: the child's address space limit in bytes, as prlimit --as.
  std::size_t address_space_limit = 0;
  std::string binary;  // defaults to the qelt under test
  /// StdinMode::file: the file, opened for reading (and writing, as `<>`
  /// opens it), its offset at stdin_offset.
  std::string stdin_file;
  bool stdin_read_write = false;
  long stdin_offset = 0;
  /// Pipes whose open file is non-blocking, as a process sharing it may
  /// leave it; the flags are the child's too.
  bool stdin_nonblocking = false;
  bool stdout_nonblocking = false;
  /// With a pipe: standard output is read only after this wait.
  std::chrono::milliseconds stdout_read_delay{0};
  bool stderr_closed = false;  // descriptor 2 not open
  /// The binary is this machine's own program (a shell), not a built one,
  /// so no emulator goes before it.
  bool host_program = false;
  /// When not 0: the child runs on only this many of the processors the
  /// test may run on (the first of them), as taskset holds a program.
  std::size_t processors = 0;
};

struct RunResult {
  std::string out;  // every byte written to standard output
  std::string err;  // every byte written to standard error
  int status = -1;  // exit status, -1 when ended by a signal
  int signal = 0;   // the ending signal, 0 when it exited
  bool timed_out = false;
};

/// Convenience: a run with one stdin chunk piped in (or none).
RunOptions piped(std::vector<std::string> args, std::string stdin_bytes,
                 std::vector<std::string> env = {});

RunResult run_qelt(const RunOptions& options);

/// The path of the qelt binary under test.
const std::string& qelt_binary();

/// What goes before every built program a test starts: in a cross build the
/// emulator and its arguments (CMake's CMAKE_CROSSCOMPILING_EMULATOR), else
/// nothing.
const std::vector<std::string>& emulator();

}  // namespace qelt::testing
