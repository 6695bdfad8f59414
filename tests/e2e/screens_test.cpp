// The help and failure screens against the built binary, when standard
// output refuses them part way or is not open at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/run_qelt.h"
#include "support/read_file.h"

namespace {

using qelt::testing::emulator;
using qelt::testing::qelt_binary;
using qelt::testing::run_qelt;
using qelt::testing::RunOptions;
using qelt::testing::RunResult;
using qelt::testing::StdinMode;
using qelt::testing::StdoutMode;

// The file's bytes; empty when it was never written.
std::string read_or_empty(const std::string& path) {
  return qelt::testing::read_file(path).value_or("");
}

std::string golden_stdout(const std::string& name) {
  return read_or_empty(std::string(QELT_SOURCE_DIR) + "/tests/golden/" + name +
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

RefusedRun run_refused(Refusal refusal, std::vector<std::string> args,
                       std::vector<std::string> env = {}) {
  char dir_template[] = "/tmp/qelt_screens_XXXXXX";
  const std::string dir = ::mkdtemp(dir_template);
  const std::string file = dir + "/out";
  // The shell hands its ignored SIGXFSZ on, so that passing the limit is a
  // failed write (EFBIG) rather than a signal.
  const std::string script =
      refusal == Refusal::full_device
          ? "exec \"$@\" >/dev/full"
          : "trap '' XFSZ; ulimit -f 1; exec \"$@\" >" + file;
  RunOptions options;
  options.binary = "/bin/sh";
  options.host_program = true;
  options.args = {"-c", script, "sh"};
  options.args.insert(options.args.end(), emulator().begin(), emulator().end());
  options.args.push_back(qelt_binary());
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.stdin_mode = StdinMode::dev_null;
  options.env = std::move(env);
  RefusedRun run{run_qelt(options), read_or_empty(file)};
  ::unlink(file.c_str());
  ::rmdir(dir.c_str());
  return run;
}

TEST(screens, write_failing_while_a_screen_prints) {
  // A failure screen that cannot be written ends the run as any other
  // failed write does: 101, no abort, nothing on standard error unless
  // QELT_VERBOSE asks, and then one line that names the failed write.
  struct Case {
    std::string_view screen;  // the golden case holding the whole screen
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"failure_invalid_parameter", {"a", "b", "c"}},
      {"help_plain", {}},
  };
  for (const Case& c : cases) {
    const std::string screen = golden_stdout(std::string(c.screen));
    ASSERT_GT(screen.size(), 512u);
    for (const Refusal refusal : {Refusal::full_device, Refusal::size_limit}) {
      for (const bool verbose : {false, true}) {
        SCOPED_TRACE(std::string(c.screen) + " " +
                     std::to_string(static_cast<int>(refusal)) +
                     (verbose ? " verbose" : ""));
        const RefusedRun run =
            run_refused(refusal, c.args,
                        verbose ? std::vector<std::string>{"QELT_VERBOSE=1"}
                                : std::vector<std::string>{});
        EXPECT_EQ(run.written, refusal == Refusal::full_device
                                   ? std::string()
                                   : screen.substr(0, 512));
        EXPECT_EQ(run.result.signal, 0);
        EXPECT_EQ(run.result.status, 101);
        if (verbose) {
          EXPECT_TRUE(run.result.err.starts_with("qelt: write failed: "))
              << run.result.err;
          EXPECT_EQ(
              std::count(run.result.err.begin(), run.result.err.end(), '\n'),
              1);
          EXPECT_TRUE(run.result.err.ends_with("\n"));
        } else {
          EXPECT_EQ(run.result.err, "");
        }
      }
    }
  }
}

TEST(screens, failure_screen_to_a_gone_reader_or_a_read_only_output) {
  // A reader that has gone (qelt x | true), and a standard output open for
  // reading only: the screen's write fails, and the run ends as any failed
  // write does.
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string input;
    StdoutMode stdout_mode;
    std::size_t close_after;
  };
  const Case cases[] = {
      {"no match, reader gone",
       {"y"},
       "metadata: {name: x}\n",
       StdoutMode::pipe,
       0},
      {"no data, reader gone", {"x"}, "", StdoutMode::pipe, 0},
      {"bad arguments, read-only output",
       {"a", "b", "c"},
       "",
       StdoutMode::read_only,
       static_cast<std::size_t>(-1)},
      {"no match, read-only output",
       {"y"},
       "metadata: {name: x}\n",
       StdoutMode::read_only,
       static_cast<std::size_t>(-1)},
  };
  for (const Case& c : cases) {
    for (const bool verbose : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (verbose ? " verbose" : ""));
      RunOptions options = qelt::testing::piped(
          c.args, c.input,
          verbose ? std::vector<std::string>{"QELT_VERBOSE=1"}
                  : std::vector<std::string>{});
      options.stdout_mode = c.stdout_mode;
      options.close_stdout_after = c.close_after;
      const RunResult result = run_qelt(options);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.status, 101);
      if (verbose) {
        EXPECT_TRUE(
            result.err.starts_with("qelt: write failed: standard "
                                   "output: "))
            << result.err;
      } else {
        EXPECT_EQ(result.err, "");
      }
    }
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
