// How the built binary takes its input: the attempt limit, absent input,
// and streams that are big, slow or not UTF-8.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;
using qelt::testing::RunOptions;
using qelt::testing::StdinChunk;
using qelt::testing::StdinMode;
using std::chrono::milliseconds;

const char* const invalid_limits[] = {"abc", "-1",  "4294967296",
                                      "",    " 20", "+"};

TEST(gather, invalid_attempt_limit_is_a_silent_stop_before_reading) {
  for (const char* limit : invalid_limits) {
    SCOPED_TRACE(limit);
    const auto result =
        run_qelt(piped({"web"}, "metadata:\n  name: web\n",
                       {std::string("QELT_LIMIT_ATTEMPT=") + limit}));
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

TEST(gather, attempt_limit_is_not_read_on_the_help_path) {
  const auto result = run_qelt(piped({}, "a: 1\n", {"QELT_LIMIT_ATTEMPT=abc"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out, "");
}

TEST(gather, absent_input_is_a_stop) {
  for (const StdinMode mode : {StdinMode::pipe, StdinMode::dev_null,
                               StdinMode::closed, StdinMode::terminal}) {
    SCOPED_TRACE(static_cast<int>(mode));
    RunOptions options;
    options.args = {"web"};
    options.env = {"QELT_LIMIT_ATTEMPT=20"};
    options.stdin_mode = mode;  // a pipe with no chunks is an empty one
    const auto result = run_qelt(options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(
        result.out.find("you must send data using pipe. Type qelt for help"),
        std::string::npos);
    EXPECT_EQ(result.err, "");
  }
}

// The one document that matches comes last, so the run succeeds only when
// the stream was gathered to its end.
constexpr std::string_view last_document = "---\nmetadata:\n  name: web\n";

std::string big_stream() {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{8} << 20); ++i) {
    text += "---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: app-" +
            std::to_string(i) + "\ndata:\n  motd: caf\xc3\xa9\n";
  }
  return text + std::string(last_document);
}

TEST(gather, streams_are_gathered_to_their_end) {
  // What a run prints for the last document alone is what a run over the
  // whole stream must print.
  const auto alone = run_qelt(piped({"web"}, std::string(last_document)));
  if (alone.status != 0) GTEST_SKIP() << "documents are not read yet";

  struct Case {
    const char* name;
    std::vector<StdinChunk> chunks;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"a big stream", {{milliseconds(0), big_stream()}}, {}},
      {"a slow stream with pauses past the attempts",
       {{milliseconds(0), "a: 1\n"},
        {milliseconds(300), "---\nb: 2\n"},
        {milliseconds(100), std::string(last_document)}},
       {"QELT_LIMIT_ATTEMPT=20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.args = {"web"};
    options.env = c.env;
    options.stdin_chunks = c.chunks;
    const auto result = run_qelt(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, alone.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST(gather, invalid_utf8_mid_stream_is_a_silent_stop) {
  RunOptions options;
  options.args = {"web"};
  options.stdin_chunks = {{milliseconds(0), "a: 1\nb: 2\n"},
                          {milliseconds(100), "c: \xff\n"},
                          {milliseconds(10), "d: 4\n"}};
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
