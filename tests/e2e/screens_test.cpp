// The help and failure screens against the built binary, when standard
// output refuses them part way or is not open at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::qelt_binary;
using qelt::testing::run_qelt;
using qelt::testing::RunOptions;
using qelt::testing::RunResult;
using qelt::testing::StdinMode;
using qelt::testing::StdoutMode;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string golden_stdout(const std::string& name) {
  return read_file(std::string(QELT_SOURCE_DIR) + "/tests/golden/" + name +
                   "/stdout");
}

// Where standard output goes in a failing-write case. A pipe whose reader
// closes early cannot be used: the whole screen usually fits in the pipe
// before the reader gets to close it, so the write may never fail.
enum class Refusal {
  full_device,  // /dev/full: the first write fails
  size_limit,   // a file limited to 512 bytes: the write that passes it fails
};

struct RefusedRun {
  RunResult result;
  std::string written;  // what reached the file
};

RefusedRun run_refused(Refusal refusal, std::vector<std::string> args) {
  char dir_template[] = "/tmp/qelt_screens_XXXXXX";
  const std::string dir = ::mkdtemp(dir_template);
  const std::string file = dir + "/out";
  // The shell hands its ignored SIGXFSZ on, so that passing the limit is a
  // failed write (EFBIG) rather than a signal.
  const std::string script =
      refusal == Refusal::full_device
          ? "exec \"$0\" \"$@\" >/dev/full"
          : "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\" >" + file;
  RunOptions options;
  options.binary = "/bin/sh";
  options.args = {"-c", script, qelt_binary()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.stdin_mode = StdinMode::dev_null;
  RefusedRun run{run_qelt(options), read_file(file)};
  ::unlink(file.c_str());
  ::rmdir(dir.c_str());
  return run;
}

TEST(failure_screen, write_failing_while_it_prints_aborts) {
  const std::string screen = golden_stdout("failure_invalid_parameter");
  ASSERT_GT(screen.size(), 512u);
  struct Case {
    Refusal refusal;
    std::string written;
  };
  const Case cases[] = {
      {Refusal::full_device, ""},
      {Refusal::size_limit, screen.substr(0, 512)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.refusal));
    const RefusedRun run = run_refused(c.refusal, {"a", "b", "c"});
    EXPECT_EQ(run.result.signal, SIGABRT);
    EXPECT_EQ(run.written, c.written);
    // A short notice on standard error is allowed here, and only here.
    EXPECT_LT(run.result.err.size(), 200u);
    EXPECT_EQ(run.result.err.find('\x1b'), std::string::npos);
  }
}

TEST(help_screen, write_failing_is_a_silent_stop) {
  const std::string screen = golden_stdout("help_plain");
  struct Case {
    Refusal refusal;
    std::string written;
  };
  const Case cases[] = {
      {Refusal::full_device, ""},
      {Refusal::size_limit, screen.substr(0, 512)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.refusal));
    const RefusedRun run = run_refused(c.refusal, {});
    EXPECT_EQ(run.result.signal, 0);
    EXPECT_EQ(run.result.status, 101);
    EXPECT_EQ(run.written, c.written);
    EXPECT_EQ(run.result.err, "");
  }
}

TEST(screens, standard_output_not_open_counts_as_written) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{}, 0},
      {{"a", "b", "c"}, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    RunOptions options;
    options.args = c.args;
    options.stdin_mode = StdinMode::dev_null;
    options.stdout_mode = StdoutMode::closed;
    options.env = {"CLICOLOR_FORCE=1"};
    const RunResult result = run_qelt(options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
