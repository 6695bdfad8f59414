/*
 * Checks how the documents of a YAML stream are picked by a dotted path and a text, where the same
 * answer is reached in several ways. A path is split into segments once, and then a built tree is
 * walked, a loader decides from events as they arrive, or a scan works on the input itself. The
 * plain full load with find_matches serves as the reference: it is held to positions written out
 * by hand, and the faster ways are then held to it. Failures and the counts of nodes copied
 * through aliases are compared too, since these decide where a load stops.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document/arena.h"
#include "document/loader_builder.h"
#include "document/match.h"
#include "document/matching_loader.h"
#include "document/node.h"
#include "reader/events.h"
#include "reader/parser.h"
#include "support/whole_match.h"
#include "unit/reader_event_script.h"

namespace {

using qelt::document::document_matches;
using qelt::document::MappingEntry;
using qelt::document::Node;
using qelt::document::split_node_path;

// A path with n dots has n + 1 segments, so the empty path still yields one segment, the empty
// text, and never an empty list. That segment can name an entry, which the rows with path ""
// further down rely on.
TEST(split_node_path, cuts_at_every_dot_and_keeps_empty_segments) {
  struct Case {
    std::string_view path;
    std::vector<std::string_view> segments;
  };
  const Case cases[] = {
      {"metadata.name", {"metadata", "name"}},
      {"name", {"name"}},
      {"", {""}},
      {".", {"", ""}},
      {"metadata.", {"metadata", ""}},
      {".name", {"", "name"}},
      {"a..b", {"a", "", "b"}},
      {"a.b.c.d", {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(split_node_path(c.path), c.segments);
  }
}

// One document with a value of every kind at a known place.
class MatchDocument : public ::testing::Test {
 protected:
  // Built from the inside out, because a mapping node is made from a vector that must already be
  // filled: labels_ goes into metadata_, and metadata_ into root_entries_.
  MatchDocument() {
    const Node web = Node::make_text("web");
    labels_ = {{Node::make_text("app"), web}};
    // The keys 80, true and null are not texts, and each holds a value of its own, so a lookup
    // that went by a key's spelling would show up as a match. The key "a.b" is a text, but a split
    // path asks for "a" and then "b", so no path can name it.
    metadata_ = {
        {Node::make_text("name"), web},
        {Node::make_text("labels"), Node::make_mapping(arena_, labels_)},
        {Node::make_text(""), Node::make_text("empty key")},
        {Node::make_text("a.b"), Node::make_text("dotted")},
        {Node::make_integer(80), Node::make_text("integer key")},
        {Node::make_boolean(true), Node::make_text("boolean key")},
        {Node::make_null(), Node::make_text("null key")},
    };
    // The only element is the text the tests search for, so a segment such as "0" that was taken
    // as an index would give a match.
    list_ = {web};
    // "port" and "quoted" both read as 42 but differ in kind, and "Name" differs from the key
    // inside metadata only in case. There is no "name" at this level, so a path that is one level
    // short finds nothing.
    root_entries_ = {
        {Node::make_text("metadata"), Node::make_mapping(arena_, metadata_)},
        {Node::make_text("port"), Node::make_integer(42)},
        {Node::make_text("quoted"), Node::make_text("42")},
        {Node::make_text("flag"), Node::make_boolean(true)},
        {Node::make_text("ratio"), Node::make_real("1.5")},
        {Node::make_text("nothing"), Node::make_null()},
        {Node::make_text("empty"), Node::make_text("")},
        {Node::make_text("list"), Node::make_sequence(list_)},
        {Node::make_text(""), Node::make_text("root empty key")},
        {Node::make_text("Name"), Node::make_text("web")},
    };
    root_ = Node::make_mapping(arena_, root_entries_);
  }

  // The arena and the vectors are declared before root_, so they are destroyed after it. Whatever
  // the nodes refer to in them lives as long as the tree does.
  qelt::document::Arena arena_;
  std::vector<MappingEntry> labels_;
  std::vector<MappingEntry> metadata_;
  std::vector<Node> list_;
  std::vector<MappingEntry> root_entries_;
  Node root_;
};

// A match needs three things: each segment names a text key, the walk ends exactly on the last
// segment, and the value there is a text with the same bytes. Equal spelling of another kind of
// value is not enough.
TEST_F(MatchDocument, only_a_text_node_with_the_same_bytes_matches) {
  struct Case {
    std::string_view path;
    std::string_view search;
    bool matches;
  };
  // The path "metadata." splits into "metadata" and "", which finds the empty text key and its
  // value "empty key". The null key beside it is a different key, so the same path with "null key"
  // must fail. The path "port.a.b.c" meets the integer 42 with three segments still to go, and a
  // scalar has no entries to go on into.
  constexpr Case cases[] = {
      {"metadata.name", "web", true},
      {"metadata.name", "Web", false},
      {"metadata.name", "web ", false},
      {"metadata.name", "we", false},
      {"metadata.labels.app", "web", true},
      {"name", "web", false},                // one level too shallow
      {"metadata.name.name", "web", false},  // one level too deep
      {"metadata", "web", false},            // ends on a mapping
      {"list", "web", false},                // ends on a sequence
      {"list.0", "web", false},              // segments never index
      {"port", "42", false},                 // an integer
      {"quoted", "42", true},
      {"flag", "true", false},
      {"ratio", "1.5", false},
      {"nothing", "", false},
      {"nothing", "null", false},
      {"empty", "", true},
      {"", "root empty key", true},
      {"metadata.", "empty key", true},
      {"metadata.a.b", "dotted", false},
      {"metadata.80", "integer key", false},
      {"metadata.true", "boolean key", false},
      {"metadata.", "null key", false},
      {"Name", "web", true},
      {"missing.name", "web", false},
      {"port.a.b.c", "42", false},  // the walk ends on the integer
      {"metadata.name.a.b", "web", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " = " + std::string(c.search));
    EXPECT_EQ(document_matches(root_, split_node_path(c.path), c.search),
              c.matches);
  }
}

TEST(document_matches, roots_that_are_not_mappings_never_match) {
  // A named vector declared ahead of roots, so the elements outlive the sequence node made from
  // them.
  const std::vector<Node> elements{Node::make_text("web")};
  // Two of these roots are texts equal to a searched text, "web" and "". They still cannot match,
  // since a path has at least one segment and that segment needs a mapping to be looked up in.
  const Node roots[] = {
      Node::make_sequence(elements), Node::make_text("web"),
      Node::make_text(""),           Node::make_null(),
      Node::make_integer(0),         qelt::document::bad_value(),
  };
  // A long path stops at the root, whatever its length.
  const std::string long_path(100000, '.');
  // The long path is 100,000 dots, which split into 100,001 empty segments.
  for (const Node& root : roots) {
    for (const std::string_view path :
         {std::string_view(""), std::string_view("metadata.name"),
          std::string_view("."), std::string_view(long_path)}) {
      EXPECT_FALSE(document_matches(root, split_node_path(path), "web"));
      EXPECT_FALSE(document_matches(root, split_node_path(path), ""));
    }
  }
}

// Documents whose root is {metadata: {name: NAME}}, one per name.
qelt::document::DocumentList named_documents(
    const std::vector<std::string_view>& names) {
  qelt::document::DocumentList documents;
  qelt::document::DocumentBuilder builder(documents, nullptr);
  // The names passed in are views of string literals, which live for the whole program, so the
  // returned documents hold nothing that dangles whether or not the text is copied.
  const auto scalar = [&builder](std::string_view text) {
    qelt::reader::Scalar event;
    event.text = text;
    event.text_in_input = true;
    EXPECT_TRUE(builder.on_scalar(event));
  };
  for (const std::string_view name : names) {
    // These checks are EXPECT and not ASSERT because a fatal gtest assertion returns without a
    // value, which does not compile in a function that returns a list.
    EXPECT_TRUE(builder.on_document_start({}));
    EXPECT_TRUE(builder.on_mapping_start({}));
    scalar("metadata");
    EXPECT_TRUE(builder.on_mapping_start({}));
    scalar("name");
    scalar(name);
    EXPECT_TRUE(builder.on_mapping_end());
    EXPECT_TRUE(builder.on_mapping_end());
    EXPECT_TRUE(builder.on_document_end({}));
  }
  return documents;
}

// Positions count from zero over all documents, matching or not: web, db, web gives 0 and 2. An
// empty list of documents gives an empty result.
TEST(find_matches, gives_every_matching_position_in_ascending_order) {
  struct Case {
    std::vector<std::string_view> names;
    std::vector<std::size_t> matches;
  };
  const Case cases[] = {
      {{"web", "db", "web"}, {0, 2}},
      {{"web", "web"}, {0, 1}},
      {{"db", "cache"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const qelt::document::DocumentList documents = named_documents(c.names);
    EXPECT_EQ(qelt::testing::find_matches(documents, "metadata.name", "web"),
              c.matches);
  }
}

// The matching loader against the plain one: fed the same events, it
// finds exactly the documents find_matches picks from the whole list,
// counts the same alias copies, and stops where the whole load stops.
struct MatchingCase {
  // One event per line. The mark before a scalar's text is its style, a colon for plain or a
  // quote, and it affects the kind: ":42" reads as an integer and "'42" as a text. An anchor (&)
  // or a tag (!!) stands before the mark.
  std::string_view events;
  std::string_view path;
  std::string_view search;
  std::vector<std::size_t> positions;
};

// Gives the same events to a plain builder and to the matching loader, and compares outcome,
// positions and copy count. An ASSERT in here leaves only this helper, so the caller's loop goes
// on with its next row.
void expect_matching_loader_agrees(const MatchingCase& c) {
  SCOPED_TRACE(std::string(c.path) + " = " + std::string(c.search) + "\n" +
               std::string(c.events));
  qelt::document::DocumentList all;
  qelt::document::DocumentBuilder builder(all, nullptr);
  const bool all_loaded = qelt::testing::feed_events(c.events, builder);

  // The segments are views into c.path and sit in a local declared ahead of the loader, so they
  // outlive it.
  const std::vector<std::string_view> segments = split_node_path(c.path);
  qelt::document::MatchingLoader loader(segments, c.search);
  const bool scan_loaded = qelt::testing::feed_events(c.events, loader);
  ASSERT_EQ(scan_loaded, all_loaded);
  // After a load that fails on both sides there is nothing more to compare, so c.positions is read
  // only for rows that load.
  if (!all_loaded) return;

  // The reference is first checked against the positions written by hand, so that both sides being
  // wrong in the same way would still be noticed.
  const std::vector<std::size_t> positions =
      qelt::testing::find_matches(all, c.path, c.search);
  EXPECT_EQ(positions, c.positions);
  EXPECT_EQ(loader.positions(), positions);
  // Copies made by aliases off the path must be counted too, although the matching loader has no
  // need of those nodes for its answer.
  EXPECT_EQ(loader.tally().nodes_copied, builder.tally().nodes_copied);
}

TEST(matching_loader, decides_the_match_as_the_whole_tree_does) {
  // Documents: {metadata: {name: V}} with V a plain scalar.
  const auto named = [](std::string_view value) {
    return "+DOC\n+MAP\n=VAL :metadata\n+MAP\n=VAL :name\n=VAL " +
           std::string(value) + "\n-MAP\n-MAP\n-DOC\n";
  };
  const std::string three = named(":web") + named(":db") + named("'web");
  // Only the second and fourth values are texts, one by its quotes and one by the !!str tag, hence
  // positions 1 and 3 for "42".
  const std::string typed = named(":42") + named("'42") + named(":true") +
                            named("!!str :42") + named("!!int :42");
  // In the row of repeated keys, document 0 goes from web to db and drops out, document 1 gets a
  // second metadata whose name is web, and document 2 has its mapping replaced by a scalar, which
  // leaves {1}. In the alias row, document 1 uses *k as the key metadata and *n as a second name,
  // so web replaces db, while document 2 refers to its own root from inside it and never reaches a
  // text.
  const MatchingCase cases[] = {
      {three, "metadata.name", "web", {0, 2}},
      {three, "metadata", "web", {}},
      {three, "metadata.name.x", "web", {}},
      {typed, "metadata.name", "42", {1, 3}},
      {typed, "metadata.name", "true", {}},
      // Repeated keys on the path: the latest value decides.
      {"+DOC\n+MAP\n=VAL :metadata\n+MAP\n=VAL :name\n=VAL :web\n"
       "=VAL :name\n=VAL :db\n-MAP\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :metadata\n+MAP\n=VAL :name\n=VAL :db\n-MAP\n"
       "=VAL :metadata\n+MAP\n=VAL :name\n=VAL :web\n-MAP\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :metadata\n+MAP\n=VAL :name\n=VAL :web\n-MAP\n"
       "=VAL :metadata\n=VAL :web\n-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {1}},
      // Keys that read like the segment but are not texts never answer.
      {"+DOC\n+MAP\n=VAL :80\n=VAL :web\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL '80\n=VAL :web\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL !!str :80\n=VAL :web\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n+SEQ\n=VAL :80\n-SEQ\n=VAL :web\n-MAP\n-DOC\n",
       "80",
       "web",
       {1, 2}},
      {"+DOC\n+MAP\n=VAL :true\n=VAL :web\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL 'true\n=VAL :web\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :true\n=VAL 'web\n=VAL \"true\n=VAL :db\n-MAP\n"
       "-DOC\n",
       "true",
       "web",
       {1}},
      {"+DOC\n+MAP\n=VAL &k :\n=VAL :web\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :\n=VAL :web\n-MAP\n-DOC\n",
       "",
       "web",
       {0}},
      // A scalar where the path goes on, or of another text, never matches.
      {"+DOC\n+MAP\n=VAL :metadata\n=VAL :name\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :metadata\n+MAP\n=VAL :name\n=VAL :webs\n-MAP\n"
       "-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {}},
      // Aliases on the path: as keys, as values, into anchored mappings,
      // and inside their own anchor's collection.
      {"+DOC\n+MAP\n=VAL :base\n+MAP &m\n=VAL :name\n=VAL :web\n-MAP\n"
       "=VAL :metadata\n=ALI *m\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL &k :metadata\n=VAL :x\n=ALI *k\n+MAP\n"
       "=VAL &n :name\n=VAL :db\n=ALI *n\n=VAL &v \"web\n-MAP\n-MAP\n-DOC\n"
       "+DOC\n+MAP &r\n=VAL :metadata\n=ALI *r\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :metadata\n+MAP &a\n=VAL :name\n=VAL :web\n-MAP\n"
       "=VAL :copy\n=ALI *a\n-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {0, 1, 3}},
      // An anchored root is built whole and judged on its tree.
      {"+DOC\n+MAP &d\n=VAL :metadata\n+MAP\n=VAL :name\n=VAL :web\n-MAP\n"
       "-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {0}},
      // Roots that are not mappings; the empty path; an empty document.
      {"+DOC\n+SEQ\n=VAL :web\n-SEQ\n-DOC\n+DOC\n=VAL :web\n-DOC\n"
       "+DOC\n=VAL :\n-DOC\n+DOC\n+MAP\n=VAL '\n=VAL :web\n-MAP\n-DOC\n",
       "",
       "web",
       {3}},
      // A value whose mapping sits under a sequence is off the path.
      {"+DOC\n+MAP\n=VAL :metadata\n+SEQ\n+MAP\n=VAL :name\n=VAL :web\n"
       "-MAP\n-SEQ\n-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {}},
  };
  for (const auto& c : cases) expect_matching_loader_agrees(c);
}

TEST(matching_loader, fails_where_the_whole_load_fails) {
  // An alias to an anchor its own document does not define ends the load. In the first row
  // document 0 matches by itself, but the failure in document 1 means that positions are never
  // compared, so the list there stays empty.
  const MatchingCase cases[] = {
      {"+DOC\n+MAP\n=VAL :metadata\n+MAP\n=VAL :name\n=VAL :web\n-MAP\n"
       "-MAP\n-DOC\n+DOC\n=ALI *nowhere\n-DOC\n",
       "metadata.name",
       "web",
       {}},
      {"+DOC\n=VAL &a :1\n-DOC\n+DOC\n+MAP\n=VAL :x\n=ALI *a\n-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {}},
      // Each document's anchors end with it, whether a document without
      // any comes between or not, and whatever the anchor held.
      {"+DOC\n+MAP\n=VAL :x\n+SEQ &a\n=VAL :1\n-SEQ\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :y\n=ALI *a\n-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {}},
      {"+DOC\n+MAP\n=VAL :x\n=VAL &a :1\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :y\n=VAL :2\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :z\n=ALI *a\n-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {}},
      {"+DOC\n+MAP\n=VAL :x\n+MAP &a\n=VAL :k\n=VAL :v\n-MAP\n-MAP\n"
       "-DOC\n+DOC\n+MAP\n=VAL :y\n=VAL :2\n-MAP\n-DOC\n"
       "+DOC\n+MAP\n=VAL :z\n=VAL &b :3\n=ALI *b\n=ALI *a\n-MAP\n-DOC\n",
       "metadata.name",
       "web",
       {}},
  };
  for (const auto& c : cases) expect_matching_loader_agrees(c);
}

// Aliases to aliases, off the path: the count alone must trip the
// allowance exactly where copying would.
std::string laughs(int levels, int width, int tail, bool on_path) {
  // The document starts with metadata.name set to web, so document 0 matches whenever the load
  // succeeds. The rest only makes copies. The tail refers to the top level by number, so levels
  // must be at least 1.
  std::string events =
      "+DOC\n+MAP\n=VAL :metadata\n+MAP\n=VAL :name\n"
      "=VAL :web\n-MAP\n=VAL :l0\n=VAL &l0 :lol\n";
  // Copying a level costs one node for the sequence plus width copies of the level below. With
  // width 10 that makes 1, 11, 111, 1,111 and 11,111 nodes for l0 to l4.
  for (int level = 1; level < levels; ++level) {
    events += "=VAL :l" + std::to_string(level) + "\n+SEQ &l" +
              std::to_string(level) + "\n";
    for (int i = 0; i < width; ++i) {
      events += "=ALI *l" + std::to_string(level - 1) + "\n";
    }
    events += "-SEQ\n";
  }
  events += "=VAL :tail\n+SEQ\n";
  for (int i = 0; i < tail; ++i) {
    events += "=ALI *l" + std::to_string(levels - 1) + "\n";
  }
  events += "-SEQ\n";
  // This alias is a direct value of the root mapping, which the path runs through, and not an
  // element of a sequence beside it. It adds one more copy of the top level.
  if (on_path) events += "=VAL :x\n=ALI *l" + std::to_string(levels - 1) + "\n";
  return events + "-MAP\n-DOC\n";
}

TEST(matching_loader, counts_alias_copies_as_building_does) {
  // Each tail alias copies 11,111 nodes; the allowance runs out at about
  // the eighth, so both sides of it are tried, on the path and off it.
  int loaded = 0;
  for (int tail = 5; tail <= 10; ++tail) {
    for (const bool on_path : {false, true}) {
      // Kept in a local because MatchingCase holds only a view of the events.
      const std::string events = laughs(5, 10, tail, on_path);
      expect_matching_loader_agrees({events, "metadata.name", "web", {0}});
      // Built once more because the helper does not report whether the load succeeded, and the
      // bounds below need that count.
      qelt::document::DocumentList all;
      qelt::document::DocumentBuilder builder(all, nullptr);
      if (qelt::testing::feed_events(events, builder)) ++loaded;
    }
  }
  // Six tails, each with and without the extra alias, make 12 loads. A count strictly between 0
  // and 12 proves that the range of tails lies across the limit; if the limit or the node count
  // changes, the range has to move with it.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 12);
}

// A YAML text of aliases to aliases copying 11,111 nodes each, after
// entries off the path that the scan passes over unread: their nodes count
// for the allowance as read ones do, before the aliases that follow them.
std::string passed_over_then_laughs(int entries, int tail) {
  std::string text = "apiVersion: v1\nkind: List\nl0: &l0 lol\n";
  for (int level = 1; level < 5; ++level) {
    // The first alias is written here without a comma and the loop from 1 adds nine more, so each
    // level holds ten aliases to the one below.
    text += "l" + std::to_string(level) + ": &l" + std::to_string(level) +
            " [*l" + std::to_string(level - 1);
    for (int i = 1; i < 10; ++i) text += ", *l" + std::to_string(level - 1);
    text += "]\n";
  }
  text += "metadata:\n  labels:\n    app: web\n";
  // Each entry is a plain key and a plain value, so 1,000 entries put 2,000 scalars between the
  // anchors and the tail. They stand before name, where the scan is still looking for the path.
  for (int i = 0; i < entries; ++i) {
    text += "  e" + std::to_string(i) + ": v\n";
  }
  text += "  name: web\n  tail:\n";
  // The dashes stand in the same column as the key tail, which YAML allows for a sequence that is
  // a mapping's value.
  for (int i = 0; i < tail; ++i) text += "  - *l4\n";
  return text + "spec:\n  a: [1]\n";
}

// Scans each input twice, once with the default settings and once with the fast paths off, and
// expects the same outcome and the same account from both.
TEST(scan_matches, counts_what_it_passes_over_as_reading_would) {
  std::vector<std::string> inputs = {
      "apiVersion: v1\nkind: A\nbase: &x [1, 2, 3]\nmetadata:\n  x: 1\n"
      "  name: web\n  y: *x\nspec: *x\n---\nkind: B\nmetadata:\n"
      "  labels:\n    a: b\n  name: db\n",
      "a: 1\nmetadata:\n  a: &x 1\n  b: 2\n  name: *x\n",
      "metadata:\n  name: web\n  name: db\nn: 1\n",
  };
  // The allowance runs out at about the twelfth alias: both sides of it,
  // where the count of the entries passed over decides.
  for (int tail = 9; tail <= 15; ++tail) {
    inputs.push_back(passed_over_then_laughs(1000, tail));
  }
  const std::vector<std::string_view> segments =
      split_node_path("metadata.name");
  // These flags show that the inputs produced both a failing and a successful scan, without which
  // one branch of the comparison would never have run.
  bool failed = false;
  bool loaded = false;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 200));
    qelt::document::AliasTally passing;
    qelt::document::AliasTally reading;
    const qelt::document::MatchScan passed =
        qelt::document::scan_matches(input, segments, "web", passing);
    const qelt::document::MatchScan read = qelt::document::scan_matches(
        input, segments, "web", reading, qelt::reader::FastPaths::off);
    // Fatal, because the branch below reads both failures after testing only one of them.
    ASSERT_EQ(passed.failure.has_value(), read.failure.has_value());
    if (passed.failure) {
      failed = true;
      EXPECT_EQ(passed.failure->kind, read.failure->kind);
      EXPECT_EQ(passed.failure->line, read.failure->line);
      EXPECT_EQ(passed.failure->column, read.failure->column);
    } else {
      loaded = true;
      ASSERT_EQ(passed.spans.size(), read.spans.size());
      EXPECT_EQ(passed.line_breaks, read.line_breaks);
    }
    // Compared after failed scans as well, so both scans must have stopped with the same counts
    // and not merely with the same error.
    EXPECT_EQ(passing.nodes_read, reading.nodes_read);
    EXPECT_EQ(passing.nodes_copied, reading.nodes_copied);
    EXPECT_EQ(passing.copies_ahead, reading.copies_ahead);
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(loaded);
}

// The scan's spans, account and failure, which a search builds from and
// prints, must not depend on whether the reader passed over entries or
// read them, wherever the documents begin and end and the path lies.
TEST(scan_matches, finds_the_spans_reading_finds) {
  struct ScanCase {
    std::string_view input;
    std::string_view path;
    std::size_t matches;
  };
  // Two rows expect 0 although their first document matches. One uses an anchor from an earlier
  // document, the other puts a mapping entry inside a plain scalar; both fail the scan, and a
  // failed scan is expected to give no spans. The "--- web" row ends in a document that is just a
  // text, which has no key to look up.
  const ScanCase cases[] = {
      {"k: web\n---\nk: db\n---\nk: web\n", "k", 2},
      {"a: 1\nk: web\n...\n---\nk: web\n...\n", "k", 2},
      {"---\n---\nk: web\n---\n", "k", 1},
      {"k: web\n# between\n---\n# first\nk: web\nb: 2\n", "k", 2},
      {"k: web\n--- # c\nk: db\n--- web\n", "k", 1},
      {"a:\n  b:\n    c: web\n---\na:\n  x: 1\n  b:\n    c: web\n"
       "---\na:\n  b:\n    c: db\n",
       "a.b.c", 2},
      {"a:\n  b: 1\n---\na:\n  b:\n    c: db\n---\na:\n  b:\n    c: web\n",
       "a.b.c", 1},
      {"k: &x web\nb: *x\n---\nk: web\n", "k", 2},
      {"b: &x web\nk: *x\n---\nc: 1\n", "k", 1},
      {"k: &x web\n---\nk: *x\n", "k", 0},
      {"%TAG !e! tag:e.com,2000:\n---\nk: !e!t web\n---\nk: web\n", "k", 2},
      {"k: web\n\xef\xbb\xbf---\nk: web\n", "k", 2},
      {"k: web\n---\nk: web\n  c: d\n", "k", 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "\n" + std::string(c.input));
    const std::vector<std::string_view> segments = split_node_path(c.path);
    qelt::document::AliasTally passing;
    qelt::document::AliasTally reading;
    const qelt::document::MatchScan passed =
        qelt::document::scan_matches(c.input, segments, "web", passing);
    const qelt::document::MatchScan read = qelt::document::scan_matches(
        c.input, segments, "web", reading, qelt::reader::FastPaths::off);
    ASSERT_EQ(passed.failure.has_value(), read.failure.has_value());
    if (read.failure) {
      EXPECT_EQ(passed.failure->line, read.failure->line);
      EXPECT_EQ(passed.failure->column, read.failure->column);
    }
    // The full reading is held to the number in the row, and the fast scan is then held to the
    // full reading span by span.
    EXPECT_EQ(read.spans.size(), c.matches);
    // Fatal, since the loop indexes both lists by the length of one.
    ASSERT_EQ(passed.spans.size(), read.spans.size());
    for (std::size_t i = 0; i < read.spans.size(); ++i) {
      EXPECT_EQ(passed.spans[i].begin, read.spans[i].begin);
      EXPECT_EQ(passed.spans[i].end, read.spans[i].end);
      EXPECT_EQ(passed.spans[i].before.nodes_read,
                read.spans[i].before.nodes_read);
    }
    EXPECT_EQ(passed.line_breaks, read.line_breaks);
    EXPECT_EQ(passing.nodes_read, reading.nodes_read);
  }
}

TEST(load_matches, keeps_exactly_what_find_matches_picks) {
  // Eight documents, at positions 0 to 7. In the root mappings n repeats the position, so two
  // documents with the same name still compare as different and a wrong pick is seen. The two
  // markers in a row make an empty document at position 6, which is why the last one is 7.
  constexpr std::string_view stream =
      "metadata: {name: web}\nn: 0\n"
      "---\nmetadata: {name: db}\nn: 1\n"
      "---\n- metadata: {name: web}\n"
      "---\nbase: &m {name: web}\nmetadata: *m\nn: 3\n"
      "---\nmetadata: {name: web}\nmetadata: {name: db}\nn: 4\n"
      "---\nmetadata: {name: db}\nmetadata: {name: web}\nn: 5\n"
      "---\n"
      "---\n'': web\nmetadata: {'': web, name: '42'}\nn: 7\n";
  const qelt::document::LoadResult all = qelt::document::load_documents(stream);
  ASSERT_TRUE(all.ok()) << all.failure().detail;
  struct Case {
    std::string_view path;
    std::string_view search;
    std::vector<std::size_t> positions;
  };
  // Document 3 reaches web through an alias, and document 5 through its second metadata. Document
  // 4 has the same two values the other way round and is left out. Only the quoted '42' in
  // document 7 is a text, so it alone answers to "42".
  const Case cases[] = {
      {"metadata.name", "web", {0, 3, 5}}, {"metadata.name", "42", {7}},
      {"metadata.", "web", {7}},           {"", "web", {7}},
      {"metadata.name", "cache", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " = " + std::string(c.search));
    EXPECT_EQ(qelt::testing::find_matches(all.documents(), c.path, c.search),
              c.positions);
    const qelt::document::LoadResult kept =
        qelt::testing::load_matches(stream, c.path, c.search);
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(kept.documents().size(), c.positions.size());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      // Compares the whole document and not just the value on the path, so entries lost or changed
      // elsewhere in it are noticed.
      EXPECT_EQ(kept.documents()[i], all.documents()[c.positions[i]]);
    }
  }
}

// The matches are built again from their own bytes: each must read alone
// as it read in the stream, whatever stands between the documents.
TEST(load_matches,
     builds_each_match_from_its_own_bytes_as_the_stream_reads_it) {
  // Each stream puts something at a document's edge that a wrong cut would lose. A tag such as
  // !e!t can be resolved only with its %TAG line, which stands before the "---". The "|+" scalar
  // keeps its trailing blank lines, so its value is "kept" and three line breaks, and ending the
  // bytes early would shorten it. One stream ends without a line break.
  const std::string_view streams[] = {
      "  k: a\n  n: 0\n---\nk: a\nn: 1\n",
      "# before\n%YAML 1.2\n---\nk: a\n---\nk: b\n--- {k: a, n: 2}\n",
      "k: a\n...\n%TAG !e! tag:example.com,2000:\n---\nk: !e!t a\nn: 1\n",
      "k: b\n...\n%YAML 1.2\n%TAG !e! tag:e:\n%TAG !f! tag:f:\n--- !e!m\n"
      "k: !f!t a\n...\n---\nk: a\n",
      "k: a\n...\n...\n# between\n\n---\nk: a\nn: 1\n...\n",
      "k: a\n...\n\xEF\xBB\xBF---\nk: a\nn: 1\n",
      "k: a\nt: |+\n  kept\n\n\n---\nk: a\nt: >\n  folded\n  text\n\n",
      "k: a\np: plain\n  text\n...\n---\nk: a\np: more\n  plain\n",
      "---\nk: &x a\nc: *x\n---\nk: a\nn: 1",
      "--- # comment\nk: a\n--- |\n  a\n---\n- k: a\n---\nk: a\n# end\n",
  };
  for (const std::string_view stream : streams) {
    SCOPED_TRACE(std::string(stream));
    const qelt::document::LoadResult all =
        qelt::document::load_documents(stream);
    ASSERT_TRUE(all.ok()) << all.failure().detail;
    const std::vector<std::size_t> positions =
        qelt::testing::find_matches(all.documents(), "k", "a");
    // With at least two matches, at least one begins after the start of its stream, so the cut
    // between documents is really put to use.
    ASSERT_GE(positions.size(), 2U);
    const qelt::document::LoadResult kept =
        qelt::testing::load_matches(stream, "k", "a");
    ASSERT_TRUE(kept.ok()) << kept.failure().detail;
    ASSERT_EQ(kept.documents().size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      EXPECT_EQ(kept.documents()[i], all.documents()[positions[i]]);
    }
  }
}

TEST(load_matches, a_fault_after_the_matches_keeps_nothing) {
  // Document 0 is complete and matches before the sequence left open in document 1 is reached. The
  // result is still a failure as a whole and not a list with one document.
  const qelt::document::LoadResult result = qelt::testing::load_matches(
      "metadata: {name: web}\n---\nmetadata: [web\n", "metadata.name", "web");
  EXPECT_FALSE(result.ok());
}

}  // namespace
