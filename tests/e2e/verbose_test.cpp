// What a refusal says with QELT_VERBOSE: one line on standard error, naming
// the place counted from the start of the stream where there is one, and
// still nothing on standard output and status 101. Without the variable,
// or with it set to 0, standard error stays empty; the failure screens
// never write there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;
using qelt::testing::RunOptions;
using qelt::testing::RunResult;
using qelt::testing::StdinChunk;
using qelt::testing::StdinMode;
using qelt::testing::StdoutMode;

// Rows fill these fields by position, so their order matters, and a row that stops before typed
// gets false. name and line are views that own nothing: they must point at text that outlives the
// row, such as string literals. An empty line marks a message that the test has to compute.
struct Refused {
  std::string_view name;
  std::vector<std::string> args;
  std::string input;
  std::vector<std::string> env;
  StdoutMode stdout_mode = StdoutMode::pipe;
  std::string_view line;  // what standard error holds with QELT_VERBOSE=1
  // A terminal: the input typed, and a hang-up once qelt has read it.
  bool typed = false;
};

// Each level names the one before it three times, so a0 holds 3 scalars, a1 stands for 9 and a10
// for 3^11 = 177147, past the base allowance of 100000, while the text grows by only one short
// line a level.
std::string aliases_beyond_the_allowance() {
  std::string text = "metadata: {name: web}\na0: &a0 [x, x, x]\n";
  for (int level = 1; level < 20; ++level) {
    const std::string before = "*a" + std::to_string(level - 1);
    text += "a" + std::to_string(level) + ": &a" + std::to_string(level) +
            " [" + before + ", " + before + ", " + before + "]\n";
  }
  return text;
}

std::vector<Refused> refusals() {
  return {
      {"malformed YAML in the second document",
       {"web"},
       "a: 1\n---\nmetadata: {name: web\nb: 2\n",
       {},
       StdoutMode::pipe,
       "qelt: line 4, column 1: malformed YAML: a flow collection's line is "
       "not indented enough\n"},
      {"lone carriage returns and CRLF count as line breaks",
       {"web"},
       "a: 1\r---\r\nmetadata: {name: web}\rb: [x]]\r",
       {},
       StdoutMode::pipe,
       "qelt: line 4, column 7: malformed YAML: unexpected text after a "
       "node\n"},
      {"the column counts characters",
       {"web"},
       "metadata: {name: web}\n\xc3\xa9\xc3\xa9: [x]]\n",
       {},
       StdoutMode::pipe,
       "qelt: line 2, column 8: malformed YAML: unexpected text after a "
       "node\n"},
      {"invalid UTF-8",
       {"web"},
       "metadata: {name: web}\n---\nb: \"\xc3\xa9\xffx\"\n",
       {},
       StdoutMode::pipe,
       "qelt: line 3, column 6: invalid UTF-8: a byte that begins no UTF-8 "
       "character there\n"},
      {"nesting too deep",
       {"web"},
       // The mapping is the first of the 10,001 collections.
       "metadata: {name: web}\n---\ndeep: " + std::string(10001, '[') + "\n",
       {},
       StdoutMode::pipe,
       "qelt: line 3, column 10006: nesting too deep: collections nested too "
       "deep\n"},
      {"alias budget",
       {"web"},
       aliases_beyond_the_allowance(),
       {},
       StdoutMode::pipe,
       "qelt: alias budget exceeded: aliases expand to more nodes than the "
       "input allows (100000, and 16 more for each node read)\n"},
      {"output budget",
       {"web"},
       "metadata:\n  name: web\nv: " + std::string(3000, '[') + "1" +
           [] {
             // Adds 99,999 items to the first, so 100,000 scalars sit inside 3,000 nested
             // sequences. The input is then 306,024 bytes, small beside the output that such depth
             // calls for.
             std::string items;
             for (int item = 1; item < 100000; ++item) items += ", 1";
             return items;
           }() +
           std::string(3000, ']') + "\n",
       {},
       StdoutMode::pipe,
       ""},  // its budget depends on the input's size: checked below
      {"bad QELT_THREADS",
       {"web"},
       "metadata: {name: web}\n",
       {"QELT_THREADS=0x4"},
       StdoutMode::pipe,
       "qelt: bad setting: QELT_THREADS=\"0x4\" is not a count of threads "
       "from 1 up\n"},
      {"bad QELT_LIMIT_ATTEMPT",
       {"web"},
       "metadata: {name: web}\n",
       {"QELT_LIMIT_ATTEMPT=-1"},
       StdoutMode::pipe,
       "qelt: bad setting: QELT_LIMIT_ATTEMPT=\"-1\" is not an unsigned "
       "32-bit decimal\n"},
      {"an argument that is not UTF-8",
       {"w\xff"},
       "metadata: {name: web}\n",
       {},
       StdoutMode::pipe,
       "qelt: invalid UTF-8: an argument is not valid UTF-8\n"},
      {"standard output open for reading only",
       {"web"},
       "metadata: {name: web}\n",
       {},
       StdoutMode::read_only,
       "qelt: write failed: standard output: Bad file descriptor\n"},
      {"a read that fails after data",
       {"web"},
       "metadata: {name: web}\n",
       {},
       StdoutMode::pipe,
       "qelt: read failed: standard input: Input/output error\n",
       true},
  };
}

RunResult run_refused(const Refused& refused, std::string_view verbose) {
  std::vector<std::string> env = refused.env;
  // An empty verbose leaves the variable out of the child's environment altogether, which is a
  // different case from setting it to "0".
  if (!verbose.empty()) env.push_back("QELT_VERBOSE=" + std::string(verbose));
  RunOptions options = piped(refused.args, refused.input, env);
  options.stdout_mode = refused.stdout_mode;
  if (refused.typed) {
    options.stdin_mode = StdinMode::terminal;
    // The hang-up follows the last chunk, so this empty one holds the terminal open for 300 ms
    // after the input is typed. Without it the hang-up could come before qelt has read the data,
    // and the case needs a read that fails after some data.
    options.stdin_chunks.push_back({std::chrono::milliseconds(300), ""});
  }
  options.timeout = std::chrono::seconds(20);
  return run_qelt(options);
}

TEST(verbose, each_refusal_says_what_and_where_in_one_line) {
  for (const Refused& refused : refusals()) {
    SCOPED_TRACE(refused.name);
    const RunResult result = run_refused(refused, "1");
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    // Checked apart from the text, so that a message split over two lines or left without its
    // newline is reported as such.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    if (!refused.line.empty()) {
      EXPECT_EQ(result.err, refused.line);
    } else {
      // For the 306,024 bytes of the output budget row this is 67,108,864 + 19,585,536 =
      // 86,694,400. Deriving it from the input's size keeps the expected text right when that
      // row's input changes.
      const std::string budget = std::to_string(
          (std::uint64_t{64} << 20) + 64 * std::uint64_t{refused.input.size()});
      EXPECT_EQ(result.err,
                "qelt: output budget exceeded: the matched documents need "
                "more than the " +
                    budget +
                    " bytes allowed for this input (64 MiB, and 64 more for "
                    "each input byte)\n");
    }
  }
}

TEST(verbose, unset_or_zero_leaves_standard_error_empty) {
  for (const Refused& refused : refusals()) {
    for (const std::string_view verbose : {"", "0"}) {
      SCOPED_TRACE(std::string(refused.name) +
                   " QELT_VERBOSE=" + std::string(verbose));
      const RunResult result = run_refused(refused, verbose);
      // A child ended by a signal has status -1, so this also fails on a crash.
      EXPECT_EQ(result.status, 101);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
    }
  }
}

// These runs end with 101 as the refusals do, but their message belongs on standard output, so
// even with the variable set standard error must stay empty.
TEST(verbose, failure_screens_write_nothing_to_standard_error) {
  struct Screen {
    std::string_view name;
    std::vector<std::string> args;
    std::string input;
  };
  const Screen screens[] = {
      {"no match", {"db"}, "metadata: {name: web}\n"},
      {"no data", {"web"}, ""},
      {"bad arguments", {"a", "b", "c"}, ""},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    const RunResult result =
        run_qelt(piped(screen.args, screen.input, {"QELT_VERBOSE=1"}));
    EXPECT_EQ(result.status, 101);
    // Shows that a screen was really printed; the status alone would also fit a refusal.
    EXPECT_NE(result.out.find(" error : "), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
}

// A fault far into a stream, read in many pieces: the line named is the
// stream's, on one thread or four, and with the input arriving in pieces
// cut anywhere, with pauses between them.
TEST(verbose, a_fault_after_200000_lines_names_the_streams_line) {
  std::string stream;
  for (int i = 0; i < 66667; ++i) {
    stream += "---\nmetadata:\n  name: n" + std::to_string(i) + "\n";
  }
  stream += "---\nmetadata:\n  name: web\nbad: [1,\nx: 2\n";
  const std::string line =
      "qelt: line 200006, column 1: malformed YAML: a flow collection's line "
      "is not indented enough\n";
  // About forty pieces of 1 to 128 KiB, cut mid-line, a pause before
  // every third.
  std::vector<StdinChunk> pieces;
  // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same cuts on every
  // run.
  std::uint32_t random = 12345;
  // The shift leaves 17 bits, so a piece has 1 to 131,072 bytes, or whatever remains at the end.
  // It is never empty, so at always advances, and the pieces joined in order are exactly stream.
  for (std::size_t at = 0, size = 0; at < stream.size(); at += size) {
    random = random * 1103515245u + 12345u;
    size = std::min<std::size_t>(stream.size() - at, 1 + (random >> 15));
    pieces.push_back(
        {std::chrono::milliseconds(pieces.size() % 3 == 0 ? 20 : 0),
         stream.substr(at, size)});
  }
  for (const std::string threads : {"1", "4"}) {
    for (const bool paused : {false, true}) {
      SCOPED_TRACE("QELT_THREADS=" + threads + (paused ? ", paused" : ""));
      RunOptions options =
          piped({"web"}, stream, {"QELT_VERBOSE=1", "QELT_THREADS=" + threads});
      // Replaces the single chunk that piped set up; the bytes are the same, so the expected line
      // is too.
      if (paused) options.stdin_chunks = pieces;
      const RunResult result = run_qelt(options);
      EXPECT_EQ(result.status, 101);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, line);
    }
  }
}

}  // namespace
