// How the built binary takes its input: the attempt limit, absent input,
// and streams that are big, slow or not UTF-8.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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

constexpr std::string_view no_data =
    "you must send data using pipe. Type qelt for help";

using Clock = std::chrono::steady_clock;

TEST(gather, absent_input_gives_the_no_data_screen) {
  struct Case {
    const char* name;
    StdinMode mode;
    std::vector<StdinChunk> chunks;
    const char* limit;
    milliseconds least_wait;  // qelt must have waited at least this long
  };
  // A limit of ten minutes would show as a timeout wherever qelt waits for
  // a deadline it should not have.
  const Case cases[] = {
      {"an empty pipe, at once",
       StdinMode::pipe,
       {},
       "600000",
       milliseconds(0)},
      {"/dev/null, at once",
       StdinMode::dev_null,
       {},
       "600000",
       milliseconds(0)},
      {"a closed descriptor, at once",
       StdinMode::closed,
       {},
       "600000",
       milliseconds(0)},
      {"a silent terminal, after the deadline",
       StdinMode::terminal,
       {},
       "300",
       milliseconds(300)},
      {"a silent terminal with a limit of 0, at once",
       StdinMode::terminal,
       {},
       "0",
       milliseconds(0)},
      {"an open pipe silent to its end, however long",
       StdinMode::pipe,
       {{milliseconds(1500), ""}},
       "20",
       milliseconds(1500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.args = {"web"};
    options.env = {std::string("QELT_LIMIT_ATTEMPT=") + c.limit};
    options.stdin_mode = c.mode;
    options.stdin_chunks = c.chunks;
    const Clock::time_point start = Clock::now();
    const auto result = run_qelt(options);
    EXPECT_GE(Clock::now() - start, c.least_wait);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.out.find(no_data), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
}

TEST(gather, a_pipe_silent_past_the_attempts_is_waited_for) {
  // As a build that takes seconds before its first byte.
  RunOptions options;
  options.args = {"web"};
  options.env = {"QELT_LIMIT_ATTEMPT=20"};
  options.stdin_chunks = {{milliseconds(2500), "metadata:\n  name: web\n"}};
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "---\nmetadata:\n  name: web\n");
  EXPECT_EQ(result.err, "");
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

TEST(gather, breaks_and_marks_read_alike_however_the_stream_comes) {
  // Each head ends where a pause may fall, and begins a block mapping that
  // a long first line may open instead: past the pump's first piece, the
  // first cut it finds is then the one the text tests. The pieces must read
  // as the whole stream does, at any thread count.
  struct Case {
    const char* name;
    std::string head;
    std::string tail;
  };
  const Case cases[] = {
      {"a lone carriage return before an end marker", "i: j\r...\n%0\n---\n",
       "metadata: {name: x}\n"},
      {"a lone carriage return after an end marker", "a: b\n...\r%0\n---\n",
       "metadata: {name: x}\n"},
      {"carriage returns and line feeds", "a: b\r\n...\r\n%YAML 1.2\r\n---\r\n",
       "metadata: {name: x}\r\n"},
      {"a byte-order mark before a start marker after a document",
       "metadata: {name: a}\n\xef\xbb\xbf---\n", "metadata: {name: x}\n"},
      {"a pause inside the byte-order mark", "metadata: {name: a}\n\xef",
       "\xbb\xbf---\nmetadata: {name: x}\n"},
  };
  const std::string expected = "---\nmetadata:\n  name: x\n";
  const std::string long_line = "long: " + std::string(600000, 'y') + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, RunOptions>> runs;
    runs.emplace_back("at once", piped({"x"}, c.head + c.tail));
    RunOptions paused = piped({"x"}, c.head);
    paused.stdin_chunks.push_back({milliseconds(300), c.tail});
    runs.emplace_back("with a pause", paused);
    for (const char* count : {"1", "2", "3", "8"}) {
      runs.emplace_back(std::string("after a long line, threads ") + count,
                        piped({"x"}, long_line + c.head + c.tail,
                              {std::string("QELT_THREADS=") + count}));
    }
    for (const auto& [how, options] : runs) {
      SCOPED_TRACE(how);
      const auto result = run_qelt(options);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, expected);
      EXPECT_EQ(result.err, "");
    }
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

TEST(gather, a_fault_after_a_pause_still_prints_nothing) {
  // The matches before the pause have long been found when the fault comes.
  RunOptions options;
  options.args = {"web"};
  options.stdin_chunks = {{milliseconds(0), big_stream()},
                          {milliseconds(300), "---\n[a, b\n"}};
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(threads, invalid_counts_are_a_silent_stop_before_reading) {
  for (const char* count : {"0", "", "abc", "-1", " 2", "+2", "2x"}) {
    SCOPED_TRACE(count);
    const auto result = run_qelt(piped({"web"}, std::string(last_document),
                                       {std::string("QELT_THREADS=") + count}));
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

TEST(threads, every_count_prints_the_same) {
  // Matches all through a stream that arrives in uneven writes.
  std::vector<StdinChunk> chunks;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string name = i % 7 == 0 ? "web" : "app-" + std::to_string(i);
    const std::string document = "---\nmetadata:\n  name: " + name +
                                 "\nspec:\n  replicas: " + std::to_string(i) +
                                 "\n";
    if (name == "web") expected += document;
    chunks.push_back({milliseconds(i % 50 == 0 ? 20 : 0), document});
  }
  for (const char* count : {"1", "2", "7", "100000"}) {
    SCOPED_TRACE(count);
    RunOptions options;
    options.args = {"web"};
    options.env = {std::string("QELT_THREADS=") + count};
    options.stdin_chunks = chunks;
    const auto result = run_qelt(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
  }
}

// Thread counts on every processor the test may use, and runs held to one
// or two processors, where the workers read the input themselves in turns
// once it outruns them: the default count there, and more workers than
// processors.
struct Held {
  const char* name;
  const char* threads;     // nullptr: the default count
  std::size_t processors;  // 0: every one the test may use

  [[nodiscard]] RunOptions options(std::string input) const {
    RunOptions run = piped({"web"}, std::move(input));
    if (threads != nullptr) run.env = {std::string("QELT_THREADS=") + threads};
    run.processors = processors;
    return run;
  }
};

const Held held_runs[] = {
    {"1 thread", "1", 0},
    {"2 threads", "2", 0},
    {"3 threads", "3", 0},
    {"8 threads", "8", 0},
    {"the default count on 2 processors", nullptr, 2},
    {"3 threads on 1 processor", "3", 1},
};

TEST(threads, every_count_agrees_on_a_stream_of_many_pieces) {
  // Some 4 MB, several times the pieces the workers may hold at once: at
  // every count they take pieces as they come, and their results come back
  // in any order. A fault anywhere prints nothing, whatever came after it.
  std::string stream;
  std::string expected;
  for (int i = 0; i < 60000; ++i) {
    const std::string name = i % 97 == 0 ? "web" : "app-" + std::to_string(i);
    const std::string document =
        "---\nmetadata:\n  name: " + name + "\nspec:\n  replicas: 2\n";
    if (name == "web") expected += document;
    stream += document;
  }
  struct Case {
    const char* name;
    std::string input;
    int status;
    std::string out;
  };
  const std::size_t middle = stream.find("---", stream.size() / 2);
  const Case cases[] = {
      {"matches all through", stream, 0, expected},
      {"malformed in the middle",
       stream.substr(0, middle) + "---\n[a, b\n" + stream.substr(middle), 101,
       ""},
      {"not UTF-8 in the middle",
       stream.substr(0, middle) + "---\na: \xff\n" + stream.substr(middle), 101,
       ""},
      {"malformed at the end", stream + "---\n]\n", 101, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Held& held : held_runs) {
      SCOPED_TRACE(held.name);
      const auto result = run_qelt(held.options(c.input));
      EXPECT_EQ(result.status, c.status);
      EXPECT_TRUE(result.out == c.out);
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(threads, a_fault_ends_the_run_while_the_producer_stays_open) {
  // The input outruns the workers; near its end, for now, comes a document
  // that is not UTF-8, and the producer then stays open and silent for
  // longer than the run may take. The last document may go on, so more
  // input is waited for while the fault is found: qelt must stop at the
  // fault all the same, on every count, whichever thread waits.
  std::string stream;
  for (int i = 0; i < 30000; ++i) {
    stream += "---\nmetadata:\n  name: app-" + std::to_string(i) + "\n";
  }
  for (const Held& held : held_runs) {
    // Two threads, and the runs held to fewer processors: each run waits
    // out the producer's silence, and one thread stops at the fault as it
    // reads it.
    if (held.threads != nullptr && std::string_view(held.threads) != "2" &&
        held.processors == 0) {
      continue;
    }
    SCOPED_TRACE(held.name);
    RunOptions options = held.options("");
    options.stdin_chunks = {
        {milliseconds(0), stream + stream + "---\na: \xff\n---\nb: c\n"},
        {milliseconds(6000), "---\nmetadata:\n  name: web\n"}};
    options.timeout = milliseconds(5000);
    const auto result = run_qelt(options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
