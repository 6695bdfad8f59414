// Runs one golden case directory (see golden/README.md) and compares the
// output bytes and exit status. With --regen, rewrites stdout and status.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "e2e/run_qelt.h"
#include "support/read_file.h"

namespace {

using qelt::testing::read_file;

// A final newline adds no extra entry, but a blank line in between is kept as an empty string:
// "a\n\nb\n" gives "a", "" and "b". Empty text gives no entries.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: qelt_golden_runner QELT CASE_DIR [--regen]\n";
    return 2;
  }
  const std::string dir = argv[2];
  const bool regen = argc > 3 && std::string(argv[3]) == "--regen";
  qelt::testing::RunOptions options;
  options.binary = argv[1];
  // A case without this file runs with no arguments, and one without env runs with an empty
  // environment.
  if (auto args = read_file(dir + "/args")) options.args = lines_of(*args);
  if (auto env = read_file(dir + "/env")) options.env = lines_of(*env);
  // An empty stdin file still means a pipe that ends at once; only a missing one selects
  // /dev/null.
  if (auto in = read_file(dir + "/stdin")) {
    options.stdin_chunks.push_back({std::chrono::milliseconds(0), *in});
  } else {
    options.stdin_mode = qelt::testing::StdinMode::dev_null;
  }
  const auto result = qelt::testing::run_qelt(options);
  // The signal is tested first because status is only -1 when one ended the run.
  const std::string status = result.signal != 0
                                 ? "signal " + std::to_string(result.signal)
                                 : std::to_string(result.status);
  // Returns before any comparison, so regenerating succeeds whatever the run gave, standard error
  // included.
  if (regen) {
    std::ofstream(dir + "/stdout", std::ios::binary) << result.out;
    std::ofstream(dir + "/status", std::ios::binary) << status << "\n";
    return 0;
  }
  int failures = 0;
  const auto expected_out = read_file(dir + "/stdout").value_or("");
  if (result.out != expected_out) {
    std::cerr << "stdout differs\n--- expected\n"
              << expected_out << "\n--- actual\n"
              << result.out << "\n";
    ++failures;
  }
  const auto expected_status =
      lines_of(read_file(dir + "/status").value_or("0"));
  // A missing status file stands for "0", while an empty one has no first line and counts as a
  // mismatch.
  if (expected_status.empty() || expected_status[0] != status) {
    std::cerr << "status: expected "
              << (expected_status.empty() ? "" : expected_status[0]) << ", got "
              << status << "\n";
    ++failures;
  }
  // No golden file holds standard error, so any byte there fails the case.
  if (!result.err.empty()) {
    std::cerr << "stderr is not empty:\n" << result.err << "\n";
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
