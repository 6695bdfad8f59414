// What the writer prints must load back as the document it was given: over
// every valid yaml-test-suite case and over seeded random trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "document/loader.h"
#include "document/node.h"
#include "unit/writer_roundtrip_check.h"
#include "unit/writer_tree_builder.h"

namespace {

using qelt::document::MappingEntry;
using qelt::document::Node;
using qelt::document::NodeKind;
using qelt::testing::round_trip_fault;
using qelt::testing::TreeBuilder;

TEST(writer_roundtrip, mended_kinds_come_back_as_the_loader_reads_them) {
  TreeBuilder tree;
  // The bad value and the real 1 come back as a null and the integer 1;
  // as keys they then merge with the null and integer keys beside them.
  const Node root =
      tree.map({{qelt::testing::bad(), tree.seq({})},
                {qelt::testing::real("1"), qelt::testing::bad()},
                {qelt::testing::null(), tree.map({})},
                {qelt::testing::integer(1), tree.seq({})},
                {qelt::testing::real("+5"), qelt::testing::real("1.0")}});
  EXPECT_EQ(round_trip_fault(root), std::nullopt);
}

// Beside the source tree, or beside the folder of worktrees holding it.
std::filesystem::path suite_directory() {
  const std::filesystem::path source(QELT_SOURCE_DIR);
  const auto beside = source / ".." / "shared" / "yaml-test-suite";
  const auto above = source / ".." / ".." / "shared" / "yaml-test-suite";
  return std::filesystem::is_directory(beside) ? beside : above;
}

std::string read_file(const std::filesystem::path& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

TEST(writer_roundtrip, every_valid_yaml_test_suite_case) {
  const auto suite = suite_directory();
  if (!std::filesystem::is_directory(suite)) {
    GTEST_SKIP() << "no yaml-test-suite at " << suite;
  }
  std::vector<std::filesystem::path> cases;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(suite)) {
    if (entry.path().filename() != "in.yaml") continue;
    if (std::filesystem::exists(entry.path().parent_path() / "error")) continue;
    cases.push_back(entry.path());
  }
  std::sort(cases.begin(), cases.end());
  std::size_t loaded = 0;
  for (const auto& path : cases) {
    const std::string input = read_file(path);
    const qelt::document::LoadResult result =
        qelt::document::load_documents(input);
    if (!result.ok()) continue;  // beyond what the loader takes
    ++loaded;
    for (std::size_t i = 0; i < result.documents().size(); ++i) {
      SCOPED_TRACE(path.parent_path().string() + " document " +
                   std::to_string(i));
      EXPECT_EQ(round_trip_fault(result.documents()[i]), std::nullopt);
    }
  }
  EXPECT_GT(loaded, cases.size() / 2);  // the walk found the cases
}

// Seeded and independent of the standard library's distributions, so every
// platform makes the same trees.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t bound) {
    return static_cast<std::size_t>(next() % bound);
  }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// Texts near every quoting rule, whole.
constexpr std::string_view tricky_texts[] = {
    "",     " ",     "-",     "---",  "...",   "- x",   "? x",   ": x",
    "a: b", "a:b",   "a #b",  "#x",   "x#",    "~",     "null",  "Null",
    "true", "yes",   "No",    "0x1F", "0x",    "0o17",  "0o-5",  "++5",
    "+-5",  "+.inf", "-.inf", ".inf", ".NaN",  "+.nan", "1e3",   "1.",
    ".5",   "1_000", "+",     "inf",  "-inf",  "Inf",   "NaN",   "nan",
    "007",  "-0",    "<<",    "=",    "%YAML", "!x",    "&a",    "*a",
    "@x",   "`x",    "|",     ">",    "[]",    "{}",    "a,b",   "'",
    "\"",   "\\",    "a  b",  "é",    "x\ty",  "\r\n",  "\u2028"};

// One character of a byte class, as UTF-8.
constexpr std::string_view text_pieces[] = {"a",
                                            "Z",
                                            "7",
                                            "0",
                                            " ",
                                            ".",
                                            "+",
                                            "-",
                                            "_",
                                            "~",
                                            "e",
                                            "x",
                                            "!",
                                            "%",
                                            "&",
                                            "*",
                                            "<",
                                            "=",
                                            ">",
                                            "?",
                                            "@",
                                            "|",
                                            "\"",
                                            "#",
                                            "'",
                                            ",",
                                            ":",
                                            "[",
                                            "\\",
                                            "]",
                                            "`",
                                            "{",
                                            "}",
                                            "\t",
                                            "\n",
                                            "\r",
                                            std::string_view("\0", 1),
                                            "\x01",
                                            "\x07",
                                            "\x08",
                                            "\x0b",
                                            "\x0c",
                                            "\x1b",
                                            "\x1f",
                                            "\x7f",
                                            "é",
                                            "\u0080",
                                            "\u0085",
                                            "\u009f",
                                            "\u00a0",
                                            "\u2028",
                                            "\u2029",
                                            "\ufeff",
                                            "\ufffd",
                                            "\ufffe",
                                            "\uffff",
                                            "\xf0\x9f\x99\x82"};

constexpr std::string_view real_texts[] = {"1.0",
                                           ".5",
                                           "5.",
                                           "1e3",
                                           "1E+05",
                                           "-2.5e-3",
                                           "inf",
                                           "-inf",
                                           "+NaN",
                                           "NaN",
                                           ".inf",
                                           "-.INF",
                                           ".nan",
                                           "1",
                                           "+5",
                                           "-0",
                                           "99999999999999999999",
                                           "0.000000000000000000000000000001"};

class TreeMaker {
 public:
  explicit TreeMaker(std::uint64_t seed) : random_(seed) {}

  Node node(int depth) {
    const std::size_t choice = random_.below(depth > 0 ? 12 : 8);
    switch (choice) {
      case 0:
      case 1:
        return text();
      case 2:
        return integer();
      case 3:
        return Node::make_real(random_.pick(real_texts));
      case 4:
        return Node::make_boolean(random_.below(2) == 0);
      case 5:
        return Node::make_null();
      case 6:
        return Node();  // bad value
      case 7:
        return Node::make_text(random_.pick(tricky_texts));
      case 8:
      case 9:
        return sequence(depth);
      default:
        return mapping(depth);
    }
  }

 private:
  Node text() {
    std::string bytes;
    const std::size_t length =
        random_.below(10) == 0 ? 1020 + random_.below(10) : random_.below(12);
    while (bytes.size() < length) bytes += random_.pick(text_pieces);
    return tree_.text(bytes);
  }

  Node integer() {
    constexpr std::int64_t extremes[] = {0, -1, 1, 31, INT64_MIN, INT64_MAX};
    if (random_.below(3) == 0)
      return Node::make_integer(random_.pick(extremes));
    return Node::make_integer(static_cast<std::int64_t>(random_.next()) >>
                              random_.below(64));
  }

  Node sequence(int depth) {
    std::vector<Node> elements(random_.below(5));
    for (Node& element : elements) element = node(depth - 1);
    return tree_.seq(elements);
  }

  Node mapping(int depth) {
    std::vector<MappingEntry> entries;
    const std::size_t count = random_.below(6);
    for (std::size_t i = 0; i < count; ++i) {
      const Node key = node(depth - 1);
      if (std::any_of(entries.begin(), entries.end(),
                      [&](const MappingEntry& e) { return e.key == key; })) {
        continue;
      }
      entries.push_back({key, node(depth - 1)});
    }
    return tree_.map(entries);
  }

  Random random_;
  TreeBuilder tree_;
};

TEST(writer_roundtrip, random_trees_of_every_kind) {
  TreeMaker maker(20240611);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const Node root = maker.node(i % 6);
    const auto fault = round_trip_fault(root);
    EXPECT_EQ(fault, std::nullopt);
    if (fault) break;  // one tree is enough to look at
  }
}

}  // namespace
