// The search over pieces and workers against one reader of the whole
// input: the same matches, the same failures, the same alias allowance,
// however the input arrives and however many workers there are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/read_file.h"
#include "support/search_differential.h"

namespace {

using qelt::testing::Delivery;
using qelt::testing::Found;
using qelt::testing::search_streamed;
using qelt::testing::search_whole;

struct Query {
  std::string_view path;
  std::string_view value;
};
constexpr Query queries[] = {{"metadata.name", "web"}, {"a", "b"}, {"", "x"}};

void expect_same_everywhere(std::string_view input,
                            std::initializer_list<std::size_t> threads,
                            std::initializer_list<std::uint32_t> seeds) {
  for (const Query& query : queries) {
    SCOPED_TRACE(std::string(query.path) + " = " + std::string(query.value));
    const Found whole = search_whole(input, query.path, query.value);
    // What the search passes over unread it must judge as reading would.
    EXPECT_EQ(search_whole(input, query.path, query.value,
                           qelt::reader::FastPaths::off),
              whole);
    for (const std::size_t count : threads) {
      for (const std::uint32_t seed : seeds) {
        SCOPED_TRACE("threads " + std::to_string(count) + ", seed " +
                     std::to_string(seed));
        Delivery delivery;
        delivery.threads = count;
        delivery.seed = seed;
        // Trickled, pieces are searched as they come; in one burst, they
        // queue up for the workers.
        for (const bool burst : {false, true}) {
          SCOPED_TRACE(burst ? "in one burst" : "trickled");
          delivery.most_per_write = burst ? 1 << 20 : 64;
          delivery.pauses = !burst;
          const Found streamed =
              search_streamed(input, query.path, query.value, delivery);
          EXPECT_EQ(streamed.data, whole.data);
          EXPECT_EQ(streamed.failed, whole.failed);
          EXPECT_EQ(streamed.text, whole.text);
          // The same failure at the same place of the stream, however the
          // input came in pieces.
          EXPECT_EQ(streamed.kind, whole.kind);
          EXPECT_EQ(streamed.line, whole.line);
          EXPECT_EQ(streamed.column, whole.column);
          EXPECT_EQ(streamed.refused, whole.refused);
        }
      }
    }
  }
}

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A document that copies an anchored 100-node sequence `aliases` times.
std::string copying_document(int aliases) {
  std::string anchored = "---\nkeep: &x [";
  for (int i = 0; i < 99; ++i) anchored += "1, ";
  anchored += "1]\ncopies: [";
  for (int i = 0; i < aliases; ++i) anchored += i == 0 ? "*x" : ", *x";
  return anchored + "]\n";
}

// A matching document and one that does not match, for streams of many.
const std::string web = "---\nmetadata:\n  name: web\na: b\n";
const std::string other = "---\nmetadata:\n  name: db\nspec: [1, 2]\n";

// A document of many plain nodes, which raise the allowance of later ones.
std::string wide_document(int nodes) {
  return "---\nmany: [" + repeated("0, ", nodes) + "0]\n";
}

TEST(search_input, agrees_with_one_reader_of_the_whole_stream) {
  struct Case {
    const char* name;
    std::string stream;
  };
  const Case cases[] = {
      {"matches among many documents", repeated(other + web + other, 30)},
      {"a bare first document, end markers, directives",
       "a: b\n...\n%YAML 1.2\n---\nmetadata: {name: web}\n...\n# c\n---\n"
       "a: b\n"},
      {"a % line that is text", "a\n%x\n---\na: b\n"},
      {"anchors and aliases within documents",
       repeated("---\nmetadata: &m\n  name: web\ncopy: *m\na: &v b\n", 20)},
      {"an alias naming an anchor of an earlier document",
       "---\na: &v b\n---\na: *v\n"},
      {"malformed after the matches", repeated(web, 20) + "---\n[a, b\n"},
      {"malformed first", "---\n]\n" + repeated(web, 20)},
      {"not UTF-8 in the middle",
       repeated(web, 10) + "---\na: \xff\n" + repeated(web, 10)},
      {"a code point cut by the end of input", web + "a: \xe2\x82"},
      {"a surrogate", "\xed\xa0\x80\n"},
      {"blank lines, comments and no final line feed",
       "\n\n# c\n---\n\na: b\n---\nmetadata:\n  name: web"},
      {"empty documents", "---\n---\n...\n---\n"},
      {"only comments", "# nothing here\n"},
      {"empty input", ""},
      // Each piece alone is within the allowance; the stream is not.
      {"copies over the allowance only over the whole stream",
       repeated(copying_document(500), 3) + web},
      // The last document alone is over the allowance; after the wide
      // one it is not.
      {"copies allowed by the nodes of earlier documents",
       wide_document(12000) + copying_document(1200) + web},
      {"copies over the allowance in one document",
       web + copying_document(1300)},
      // Read alone, the last document fails at its end; read after the
      // others, its copies go over the allowance first.
      {"copies over the allowance before a fault later on",
       repeated(copying_document(500), 3) + "bad: [a\n"},
      {"a fault on a line after a lone carriage return",
       repeated(web, 20) + "---\ra: 1\r\nb: [x]]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_everywhere(c.stream, {1, 2, 3, 8}, {1, 2});
  }
}

// Piece sizes for a file that make the pump cut first at each line start
// (a piece then holds that line's first four bytes, enough to tell a
// marker), and then further on; one that cuts at every place it may, and
// one that leaves the stream whole.
std::vector<std::size_t> piece_sizes_cutting_everywhere(std::string_view text) {
  std::vector<std::size_t> sizes{1, text.size() + 1};
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' || text[at] == '\r') sizes.push_back(at + 5);
  }
  return sizes;
}

// A failure is where one reader of the whole stream meets it first, so the
// cuts between pieces must not move it: a piece that the stream goes on
// after meets a marker line where it ends, not the end of input, and a
// fault before a byte that is not UTF-8 comes first, in its piece or not.
TEST(search_input, a_failure_is_the_same_wherever_the_pieces_are_cut) {
  using qelt::base::FailureKind;
  struct Case {
    const char* name;
    std::string stream;
    FailureKind kind;
    std::uint64_t line;
    std::uint64_t column;
  };
  const Case cases[] = {
      {"a double-quoted scalar open at a marker", "---\n\"\n---\n\"\n",
       FailureKind::malformed_input, 3, 1},
      {"a single-quoted scalar open at a marker, after empty lines",
       "a: b\n---\nc: 'd\n\n\n--- |\n  e\n", FailureKind::malformed_input, 6,
       1},
      {"a quoted scalar open at a marker after CRLF line breaks",
       "a: \"b\r\n---\r\nc\r\n", FailureKind::malformed_input, 2, 1},
      {"a flow sequence open at a marker", "a: [b,\n---\n",
       FailureKind::malformed_input, 2, 1},
      {"a flow mapping open at a marker, after a plain scalar",
       "---\na: 1\n---\n{a: b\n  c\n--- x\n", FailureKind::malformed_input, 6,
       1},
      {"a quoted scalar inside a flow collection, open at a marker",
       "---\n[\"a\n---\n", FailureKind::malformed_input, 3, 1},
      {"a flow collection open at a marker after a lone carriage return",
       "a\r---\r[b\r---\r", FailureKind::malformed_input, 4, 1},
      {"a quoted scalar open at the end of input", "---\na\n---\n\"b\n",
       FailureKind::malformed_input, 4, 1},
      {"a flow collection open at the end of input", "---\na\n---\n[b,\n",
       FailureKind::malformed_input, 5, 1},
      {"malformed before a byte that is not UTF-8",
       std::string("\0\n--- \xc5", 7), FailureKind::malformed_input, 1, 1},
      {"malformed documents before, a byte not UTF-8 after",
       "a: [x]]\n---\nb\n--- c\n\xff\n", FailureKind::malformed_input, 1, 7},
      {"a flow collection open at a marker, a byte not UTF-8 after",
       "---\na: [\n---\n\xff\n", FailureKind::malformed_input, 3, 1},
      {"a quoted scalar open at a marker that holds a byte not UTF-8",
       "---\n\"\n--- \xff\n", FailureKind::malformed_input, 3, 1},
      // Not a marker: the byte is inside the quoted scalar.
      {"a quoted scalar open over a line that is not a marker",
       "---\n\"\n---\xff\n", FailureKind::invalid_utf8, 3, 4},
      {"a byte not UTF-8 in the malformed document itself",
       "---\na: 1\n---\n]\n\xff\n", FailureKind::invalid_utf8, 5, 1},
      {"a byte not UTF-8 before a malformed document", "a: \xff\n---\n]\n",
       FailureKind::invalid_utf8, 1, 4},
      {"directives after an end marker, then a byte not UTF-8",
       "a: [x]]\n...\n%YAML 1.2\n--- \xff\n", FailureKind::malformed_input, 1,
       7},
      // Over the allowance only over the whole stream, before the byte.
      {"copies over the allowance before a byte not UTF-8",
       repeated(copying_document(500), 3) + "---\na: \xff\n",
       FailureKind::alias_budget, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Found whole = search_whole(c.stream, "a", "b");
    EXPECT_EQ(whole.kind, c.kind);
    EXPECT_EQ(whole.line, c.line);
    EXPECT_EQ(whole.column, c.column);
    for (const std::size_t threads : {1UL, 2UL, 4UL}) {
      for (const std::size_t piece_bytes :
           piece_sizes_cutting_everywhere(c.stream)) {
        SCOPED_TRACE("threads " + std::to_string(threads) + ", pieces of " +
                     std::to_string(piece_bytes));
        const Found cut = qelt::testing::search_file(c.stream, "a", "b",
                                                     threads, piece_bytes);
        EXPECT_TRUE(cut.failed);
        EXPECT_EQ(cut.kind, c.kind);
        EXPECT_EQ(cut.line, c.line);
        EXPECT_EQ(cut.column, c.column);
        EXPECT_EQ(cut.refused, whole.refused);
      }
    }
  }
}

// A large piece alone in flight is cut again into smaller ones for the
// workers: they must read as the stream does, and count alike.
TEST(search_input, agrees_when_a_large_piece_is_shared_out) {
  struct Case {
    const char* name;
    std::string stream;
  };
  const Case cases[] = {
      {"matches among many documents", repeated(other + web + other, 4500)},
      {"end markers, directives, byte-order marks",
       "a: 1\n" + repeated("...\n%YAML 1.2\n%TAG !e! tag:e:\n--- !e!m\n"
                           "metadata: {name: web}\n...\n# c\n\xEF\xBB\xBF---\n"
                           "a: |+\n  kept\n\n",
                           4000)},
      {"copies over the allowance only over the whole stream",
       repeated(copying_document(500), 150) + web},
      {"copies allowed by the nodes of an earlier part",
       repeated(other, 10000) + wide_document(12000) + copying_document(1200) +
           web},
      {"malformed after the matches", repeated(web, 15000) + "---\n[a, b\n"},
      {"not UTF-8 in the middle",
       repeated(web, 8000) + "---\na: \xff\n" + repeated(web, 8000)},
      // 144,018 bytes, four parts at every count here: the second ends at
      // the "---" that ends the quoted scalar's document, byte 72,012, the
      // first place a cut may fall past the middle.
      {"a quoted scalar open at the cut between the parts",
       "#1234\n" + repeated("---\na: b\n", 8000) + "---\n\"\n---\n\"\n" +
           repeated("---\na: b\n", 8000)},
      {"a flow collection open at the cut, a byte not UTF-8 after it",
       "#1234\n" + repeated("---\na: b\n", 8000) + "---\n[\n---\n\xff\n" +
           repeated("---\na: b\n", 8000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Found whole = search_whole(c.stream, "metadata.name", "web");
    for (const std::size_t threads : {2UL, 5UL, 8UL}) {
      SCOPED_TRACE(threads);
      Delivery delivery;
      delivery.threads = threads;
      delivery.piece_bytes = std::size_t{1} << 20;  // all of it, one piece
      delivery.most_per_write = std::size_t{1} << 20;
      delivery.pauses = false;
      // Written at once into a pipe, and as a file, which is one piece
      // whatever the timing.
      for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "a file" : "a pipe");
        const Found streamed =
            file ? qelt::testing::search_file(c.stream, "metadata.name", "web",
                                              threads, delivery.piece_bytes)
                 : search_streamed(c.stream, "metadata.name", "web", delivery);
        EXPECT_EQ(streamed.failed, whole.failed);
        EXPECT_TRUE(streamed.text == whole.text);
        EXPECT_EQ(streamed.kind, whole.kind);
        EXPECT_EQ(streamed.line, whole.line);
        EXPECT_EQ(streamed.column, whole.column);
        EXPECT_EQ(streamed.refused, whole.refused);
      }
    }
  }
}

TEST(search_input, a_match_past_the_budget_so_far_waits_for_the_whole_input) {
  // 20,000 copies of a 4,000-byte text: 80 MB of output from 84 KB of
  // input, more than the budget of the input read up to there; the input
  // after it raises the budget enough. Without that input, the same match
  // is over the budget. A small document before it shares its piece, so
  // that the match held back lies inside the piece, not at its start.
  const std::string text(4000, 'x');
  std::string copies = "---\nmetadata:\n  name: web\nt: &t " + text + "\nc: [";
  for (int i = 0; i < 20000; ++i) copies += i == 0 ? "*t" : ", *t";
  copies += "]\n";
  const std::string filler = repeated("---\nmetadata:\n  name: db\n", 8000);
  for (const bool with_filler : {true, false}) {
    SCOPED_TRACE(with_filler ? "more input after it" : "nothing after it");
    const std::string input =
        "metadata:\n  name: db\n" + (with_filler ? copies + filler : copies);
    const Found whole = search_whole(input, "metadata.name", "web");
    EXPECT_EQ(whole.failed, !with_filler);
    for (const std::size_t threads : {1UL, 3UL}) {
      SCOPED_TRACE(threads);
      Delivery delivery;
      delivery.threads = threads;
      delivery.piece_bytes = 4096;
      delivery.most_per_write = 1 << 16;
      delivery.pauses = false;
      const Found streamed =
          search_streamed(input, "metadata.name", "web", delivery);
      EXPECT_EQ(streamed.failed, whole.failed);
      EXPECT_TRUE(streamed.text == whole.text);
    }
  }
}

// The yaml-test-suite's streams and the fuzz corpora, each as one input.
std::vector<std::filesystem::path> sample_inputs() {
  std::vector<std::filesystem::path> inputs;
  const char* suite_env = std::getenv("QELT_YAML_TEST_SUITE_DIR");
  const std::filesystem::path source(QELT_SOURCE_DIR);
  const std::filesystem::path suite =
      suite_env != nullptr ? std::filesystem::path(suite_env)
                           : std::filesystem::path(QELT_YAML_TEST_SUITE_DIR);
  std::error_code error;
  for (const auto& root : {suite, source / "fuzz" / "corpus"}) {
    if (!std::filesystem::is_directory(root, error)) continue;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(root, error)) {
      if (!entry.is_regular_file()) continue;
      const std::filesystem::path& path = entry.path();
      if (root == suite && path.filename() != "in.yaml") continue;
      inputs.push_back(path);
    }
  }
  return inputs;
}

TEST(search_input, agrees_on_the_suite_and_the_fuzz_corpora) {
  const std::vector<std::filesystem::path> inputs = sample_inputs();
  if (inputs.empty()) GTEST_SKIP() << "no suite and no corpus found";
  for (const std::filesystem::path& path : inputs) {
    SCOPED_TRACE(path.string());
    const std::optional<std::string> input = qelt::testing::read_file(path);
    ASSERT_TRUE(input.has_value());
    expect_same_everywhere(*input, {1, 3}, {3});
  }
}

}  // namespace
