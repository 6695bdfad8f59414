// Runs yaml-events on one yaml-test-suite case, with its scans as they are
// and then byte at a time (--byte-scans), and checks each outcome:
//   suite_runner YAML_EVENTS IN_YAML --events EXPECTED   output must equal it
//   suite_runner YAML_EVENTS IN_YAML --error             the reader must fail
//   suite_runner --missing DIR                           reports a skip
// A fault of the tool (a signal, a sanitizer report, a hang) fails either way.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "e2e/run_qelt.h"
#include "support/read_file.h"

namespace {

using qelt::testing::read_file;

constexpr int skip_status = 77;  // SKIP_RETURN_CODE of the placeholder test

// Sanitizers exit with status 1 by default, the status that an error case
// expects: make them abort instead, keeping whatever options were set.
std::string sanitizer_option(const char* name) {
  std::string entry = std::string(name) + "=";
  if (const char* set = std::getenv(name)) entry += std::string(set) + ":";
  return entry + "abort_on_error=1";
}

std::string describe(const qelt::testing::RunResult& result) {
  std::string text;
  if (result.timed_out) text += "timed out\n";
  if (result.signal != 0) {
    text += "ended by signal " + std::to_string(result.signal) + "\n";
  } else {
    text += "exit status " + std::to_string(result.status) + "\n";
  }
  text += "--- stdout\n" + result.out + "--- stderr\n" + result.err;
  return text;
}

bool ended_cleanly(const qelt::testing::RunResult& result) {
  return !result.timed_out && result.signal == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--missing") {
    std::cout << "yaml-test-suite not found at " << argv[2]
              << "; set QELT_YAML_TEST_SUITE_DIR\n";
    return skip_status;
  }
  const std::string_view mode = argc > 3 ? argv[3] : "";
  if (!((argc == 5 && mode == "--events") ||
        (argc == 4 && mode == "--error"))) {
    std::cerr << "usage: suite_runner YAML_EVENTS IN_YAML "
                 "(--events EXPECTED | --error)\n";
    return 2;
  }
  const auto input = read_file(argv[2]);
  if (!input) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 2;
  }
  std::optional<std::string> expected;
  if (mode == "--events") {
    expected = read_file(argv[4]);
    if (!expected) {
      std::cerr << "cannot read " << argv[4] << "\n";
      return 2;
    }
  }
  qelt::testing::RunOptions options;
  options.binary = argv[1];
  options.env = {sanitizer_option("ASAN_OPTIONS"),
                 sanitizer_option("UBSAN_OPTIONS"),
                 sanitizer_option("TSAN_OPTIONS")};
  options.stdin_chunks.push_back({std::chrono::milliseconds(0), *input});
  options.timeout = std::chrono::seconds(20);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--byte-scans"}}) {
    options.args = args;
    const auto result = qelt::testing::run_qelt(options);
    const char* scans = args.empty() ? "" : " (byte scans)";
    if (!expected) {
      // The tool's own report, not just any status 1, marks a reader
      // failure.
      if (!(ended_cleanly(result) && result.status == 1 &&
            result.err.starts_with("yaml-events: line "))) {
        std::cerr << "expected the reader to fail" << scans << "\n"
                  << describe(result);
        return 1;
      }
    } else if (!(ended_cleanly(result) && result.status == 0 &&
                 result.out == *expected)) {
      std::cerr << "--- expected" << scans << "\n"
                << *expected << describe(result);
      return 1;
    }
  }
  return 0;
}
