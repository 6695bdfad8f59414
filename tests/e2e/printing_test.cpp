// Printing the matches against the built binary where the output is not an
// ordinary pipe: a reader that goes away early, a standard output that is
// not open or open for reading only, and a match that memory cannot hold.
// What is printed, byte for byte, is in the golden cases.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_qelt.h"
#include "support/read_file.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;

// The input of the golden case that prints a kustomize stream.
std::string kustomize_stream() {
  return qelt::testing::read_file(std::string(QELT_SOURCE_DIR) +
                                  "/tests/golden/print_kustomize_stream/stdin")
      .value();
}

TEST(printing, closed_output_pipe_ends_with_101_and_nothing_more) {
  // Far more than a pipe holds, so the write meets the closed end.
  std::string input = "metadata:\n  name: web\nitems:\n";
  std::string expected = "---\nmetadata:\n  name: web\nitems:\n";
  for (int i = 0; i < 40000; ++i) {
    input += "- item\n";
    expected += "  - item\n";
  }
  auto options = piped({"web"}, input);
  options.close_stdout_after = 100;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_GE(result.out.size(), 100u);
  EXPECT_EQ(expected.compare(0, result.out.size(), result.out), 0);
}

// An output open for reading only fails every write as one that
// is not open does (EBADF); it is a failed write all the same.
TEST(printing, output_open_for_reading_only_is_a_failed_write) {
  auto options = piped({"web"}, kustomize_stream());
  options.stdout_mode = qelt::testing::StdoutMode::read_only;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
}

// With memory for the first match but not the second (a 150 MB
// scalar under a 300 MB address space), nothing is printed. Sanitizers
// reserve far more address space than that, so their builds skip it, as
// does a cross build run under an emulator.
TEST(printing, nothing_is_printed_when_a_later_match_runs_out_of_memory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address space limit breaks the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "an address space limit breaks the sanitizers";
#endif
#endif
  if (!qelt::testing::emulator().empty()) {
    GTEST_SKIP() << "the limit would bound the emulator, not the program";
  }
  const std::string input =
      "metadata:\n  name: web\n---\nmetadata:\n"
      "  name: web\ndata: " +
      std::string(150'000'000, 'x') + "\n";
  auto options = piped({"web"}, input);
  options.address_space_limit = std::size_t{300} << 20;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(printing, output_not_open_counts_as_printed) {
  auto options = piped({"web"}, kustomize_stream());
  options.stdout_mode = qelt::testing::StdoutMode::closed;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
