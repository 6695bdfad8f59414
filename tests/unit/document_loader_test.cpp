/*
 * Checks how parser events and YAML text become document trees: the typing of scalars, repeated
 * keys, aliases, depth, filtering and failures. Most tests feed a script of events straight to the
 * builder, and the later ones load text through the reader as well. Either way the tree is mostly
 * written out as a compact string and compared with the expected one. Large, deep or copied trees
 * are examined through their nodes instead.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/loader.h"
#include "document/loader_builder.h"
#include "document/node.h"
#include "reader/events.h"
#include "support/hostile_input.h"
#include "unit/reader_event_script.h"

namespace {

using qelt::document::DocumentBuilder;
using qelt::document::DocumentList;
using qelt::document::Node;
using qelt::document::NodeKind;
using namespace std::string_view_literals;

// The outcome of a fed script: documents, or the handler's stop reason
// and the kind of failure it makes.
struct Fed {
  DocumentList documents;
  // Empty when the builder took the whole script; the kind below has a meaning only when this is
  // set.
  std::optional<std::string> stopped;
  qelt::base::FailureKind stopped_kind = qelt::base::FailureKind::internal;
};

// The builder fills the list inside the result by reference, and the stop reason is copied into a
// string of the result's own, since the builder is gone on return. Without a filter every document
// is kept.
Fed feed(std::string_view script,
         const qelt::document::DocumentFilter* keep = nullptr) {
  Fed fed;
  DocumentBuilder builder(fed.documents, keep);
  if (!qelt::testing::feed_events(script, builder)) {
    fed.stopped = std::string(builder.stop_reason());
    fed.stopped_kind = builder.stop_kind();
  }
  return fed;
}

// ---- Describing a loaded tree compactly: 'text', 31, real(1.0), true,
// null, bad, [a, b], {k: v}.
void describe_into(std::ostringstream& out, const Node& node) {
  switch (node.kind()) {
    case NodeKind::text:
      // Text is written without escapes, so a quote inside it shows as it is: it's becomes 'it's'.
      out << '\'' << node.text() << '\'';
      break;
    case NodeKind::integer:
      out << node.integer();
      break;
    case NodeKind::real:
      // Printed from the stored spelling, not the number, so that 1.0 and 1.00 stay apart in the
      // expected trees.
      out << "real(" << node.real_text() << ')';
      break;
    case NodeKind::boolean:
      out << (node.boolean() ? "true" : "false");
      break;
    case NodeKind::null:
      out << "null";
      break;
    case NodeKind::bad:
      out << "bad";
      break;
    case NodeKind::sequence: {
      out << '[';
      const char* separator = "";
      for (const Node& element : node.elements()) {
        out << separator;
        // Calls itself once per level, so this is for shallow trees; the test of ten thousand
        // levels looks at the nodes directly.
        describe_into(out, element);
        separator = ", ";
      }
      out << ']';
      break;
    }
    case NodeKind::mapping: {
      out << '{';
      const char* separator = "";
      for (const auto& entry : node.entries()) {
        out << separator;
        describe_into(out, entry.key);
        out << ": ";
        describe_into(out, entry.value);
        separator = ", ";
      }
      out << '}';
      break;
    }
  }
}

// No documents give an empty string, while one empty document gives "null", so the two cannot be
// confused.
std::string describe(const DocumentList& documents) {
  std::ostringstream out;
  const char* separator = "";
  for (const Node* root : documents.roots()) {
    out << separator;
    describe_into(out, *root);
    separator = " | ";
  }
  return out.str();
}

struct TreeCase {
  std::string_view events;
  std::string_view tree;
};

// A script that stops ends this helper at once, leaving the cases after it unchecked; a wrong tree
// only marks the test failed and goes on.
void expect_trees(std::span<const TreeCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.events));
    const Fed fed = feed(c.events);
    ASSERT_EQ(fed.stopped, std::nullopt);
    EXPECT_EQ(describe(fed.documents), c.tree);
  }
}

// The mark before a scalar's text gives its style: ' and " for quoted, : for plain. Quoting wins
// over the tag, so !!int '12 stays a text and !!null "~ is no null. The backslash and the t of the
// last case come through as two characters.
TEST(loader_typing, quoted_scalars_are_texts_whatever_the_tag) {
  constexpr TreeCase cases[] = {
      {"+DOC\n=VAL '123\n-DOC", "'123'"},
      {"+DOC\n=VAL \"123\n-DOC", "'123'"},
      {"+DOC\n=VAL !!int '12\n-DOC", "'12'"},
      {"+DOC\n=VAL !!null \"~\n-DOC", "'~'"},
      {"+DOC\n=VAL '\n-DOC", "''"},
      {"+DOC\n=VAL \"escaped \\t text\n-DOC", "'escaped \\t text'"},
  };
  expect_trees(cases);
}

// Spelling decides, case included: 0x1F is 31 but 0X1F a text, true a boolean but True a text.
// 9223372036854775808 is one more than a signed 64-bit integer holds, so it becomes a real that
// keeps its digits.
TEST(loader_typing, plain_scalars_by_the_untagged_rules) {
  constexpr TreeCase cases[] = {
      {"+DOC\n=VAL :123\n-DOC", "123"},
      {"+DOC\n=VAL :0x1F\n-DOC", "31"},
      {"+DOC\n=VAL :0X1F\n-DOC", "'0X1F'"},
      {"+DOC\n=VAL :9223372036854775808\n-DOC", "real(9223372036854775808)"},
      {"+DOC\n=VAL :1.0\n-DOC", "real(1.0)"},
      {"+DOC\n=VAL :true\n-DOC", "true"},
      {"+DOC\n=VAL :True\n-DOC", "'True'"},
      {"+DOC\n=VAL :~\n-DOC", "null"},
      {"+DOC\n=VAL :web\n-DOC", "'web'"},
  };
  expect_trees(cases);
}

// A known tag is stricter than no tag: what does not fit it turns bad and does not fall back to
// another type. 0x1F is 31 untagged but bad under !!int, and an integer too large is bad instead
// of real. Tags outside the table, the long form of the int tag among them, leave a text, and so
// does a lone !.
TEST(loader_typing, tagged_plain_scalars_by_the_tag_table) {
  constexpr TreeCase cases[] = {
      {"+DOC\n=VAL !!int :12\n-DOC", "12"},
      {"+DOC\n=VAL !!int :+12\n-DOC", "12"},
      {"+DOC\n=VAL !!int :0x1F\n-DOC", "bad"},
      {"+DOC\n=VAL !!int :9223372036854775808\n-DOC", "bad"},
      {"+DOC\n=VAL !!int :x\n-DOC", "bad"},
      {"+DOC\n=VAL !!str :12\n-DOC", "'12'"},
      {"+DOC\n=VAL !!float :1\n-DOC", "real(1)"},
      {"+DOC\n=VAL !!float :-.INF\n-DOC", "real(-.INF)"},
      {"+DOC\n=VAL !!float :.NaN\n-DOC", "bad"},
      {"+DOC\n=VAL !!float :0x1F\n-DOC", "bad"},
      {"+DOC\n=VAL !!bool :true\n-DOC", "true"},
      {"+DOC\n=VAL !!bool :false\n-DOC", "false"},
      {"+DOC\n=VAL !!bool :yes\n-DOC", "bad"},
      {"+DOC\n=VAL !!bool :True\n-DOC", "bad"},
      {"+DOC\n=VAL !!null :~\n-DOC", "null"},
      {"+DOC\n=VAL !!null :null\n-DOC", "null"},
      {"+DOC\n=VAL !!null :Null\n-DOC", "bad"},
      {"+DOC\n=VAL !!timestamp :2001-12-14\n-DOC", "'2001-12-14'"},
      {"+DOC\n=VAL !!seq :12\n-DOC", "'12'"},
      {"+DOC\n=VAL !!Int :12\n-DOC", "'12'"},
      {"+DOC\n=VAL !<tag:yaml.org,2002:int> :12\n-DOC", "'12'"},
      {"+DOC\n=VAL !foo :12\n-DOC", "'12'"},
      {"+DOC\n=VAL !int :12\n-DOC", "'12'"},
      {"+DOC\n=VAL !e!int :12\n-DOC", "'12'"},
      {"+DOC\n=VAL ! :12\n-DOC", "'12'"},
      {"+DOC\n=VAL ! :true\n-DOC", "'true'"},
      // A tag on a collection changes nothing.
      {"+DOC\n+SEQ !!map\n=VAL :1\n-SEQ\n-DOC", "[1]"},
      {"+DOC\n+MAP !!str\n=VAL :a\n=VAL :1\n-MAP\n-DOC", "{'a': 1}"},
  };
  expect_trees(cases);
}

// The same empty scalar has three outcomes: null when bare, an empty text with an anchor, !!str or
// !, and bad under the tags that need a spelling. Even !!null is bad here, as it wants ~ or null
// written out.
TEST(loader_typing, empty_nodes_are_null_only_without_anchor_or_tag) {
  constexpr TreeCase cases[] = {
      {"+DOC\n=VAL :\n-DOC", "null"},
      {"+DOC\n+MAP\n=VAL :key\n=VAL :\n-MAP\n-DOC", "{'key': null}"},
      {"+DOC\n+MAP\n=VAL :key\n=VAL &a :\n-MAP\n-DOC", "{'key': ''}"},
      {"+DOC\n+MAP\n=VAL :key\n=VAL !!null :\n-MAP\n-DOC", "{'key': bad}"},
      {"+DOC\n=VAL !!str :\n-DOC", "''"},
      {"+DOC\n=VAL !!int :\n-DOC", "bad"},
      {"+DOC\n=VAL !!bool :\n-DOC", "bad"},
      {"+DOC\n=VAL !!float :\n-DOC", "bad"},
      {"+DOC\n=VAL ! :\n-DOC", "''"},
      {"+DOC\n=VAL &a :\n-DOC", "''"},
  };
  expect_trees(cases);
}

// Keys are compared by their typed value, not their spelling, which is why an empty key and ~ in
// the last case are one null key and only the later value, 2, remains.
TEST(loader_mapping, repeated_key_takes_new_value_and_moves_to_the_end) {
  constexpr TreeCase cases[] = {
      {"+DOC\n+MAP\n=VAL :a\n=VAL :1\n=VAL :b\n=VAL :2\n=VAL :a\n=VAL :3\n"
       "-MAP\n-DOC",
       "{'b': 2, 'a': 3}"},
      // 1 and 0x1 are the same integer key; '1' is another key.
      {"+DOC\n+MAP\n=VAL :1\n=VAL :x\n=VAL '1\n=VAL :y\n=VAL :0x1\n"
       "=VAL :z\n-MAP\n-DOC",
       "{'1': 'y', 1: 'z'}"},
      // 1.0 and 1.00 are different reals, and differ from the integer 1.
      {"+DOC\n+MAP\n=VAL :1.0\n=VAL :a\n=VAL :1.00\n=VAL :b\n=VAL :1\n"
       "=VAL :c\n=VAL :1.0\n=VAL :d\n-MAP\n-DOC",
       "{real(1.00): 'b', 1: 'c', real(1.0): 'd'}"},
      // Collection keys are compared by value too.
      {"+DOC\n+MAP\n+SEQ\n=VAL :1\n-SEQ\n=VAL :a\n+SEQ\n=VAL :0o1\n-SEQ\n"
       "=VAL :b\n-MAP\n-DOC",
       "{[1]: 'b'}"},
      // A key whose conversion fails is a bad value, which still a key.
      {"+DOC\n+MAP\n=VAL !!int :x\n=VAL :1\n-MAP\n-DOC", "{bad: 1}"},
      {"+DOC\n+MAP\n=VAL :\n=VAL :1\n=VAL :~\n=VAL :2\n-MAP\n-DOC",
       "{null: 2}"},
  };
  expect_trees(cases);
}

// Mappings of keys much alike (the same size and end bytes, the empty
// one), small and past the index's threshold, loaded as a list would hold
// them: a repeated key moves to the end with its new value.
TEST(loader_mapping, repeated_keys_among_keys_alike) {
  constexpr std::string_view keys[] = {"",     "a",    "b",   "aa",  "ab",
                                       "ba",   "bb",   "aab", "abb", "aaab",
                                       "abab", "abbb", "bbab"};
  // The fixed seed brings the same rounds on each run, so a failing one can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(keys) - 1);
  // There are 13 different keys, so a mapping of 14 entries repeats at least one.
  std::uniform_int_distribution<int> size(1, 14);
  for (int round = 0; round < 2000; ++round) {
    std::string events = "+DOC\n+MAP\n";
    // The model that the loader is compared with. Its keys are views of the literals above, which
    // last for the whole program.
    std::vector<std::pair<std::string_view, int>> held;
    const int entries = size(random);
    for (int value = 0; value < entries; ++value) {
      const std::string_view key = keys[pick(random)];
      // Keys are written quoted, so that the empty one is an empty text and not null.
      events += "=VAL '" + std::string(key) +
                "\n=VAL :" + std::to_string(value) + "\n";
      // Dropping the old entry before adding the new one at the end is the rule under test in its
      // plainest form.
      std::erase_if(held,
                    [key](const auto& entry) { return entry.first == key; });
      held.emplace_back(key, value);
    }
    events += "-MAP\n-DOC";
    std::string expected = "{";
    const char* separator = "";
    for (const auto& [key, value] : held) {
      expected += separator;
      expected += "'" + std::string(key) + "': " + std::to_string(value);
      separator = ", ";
    }
    expected += "}";
    SCOPED_TRACE(events);
    const Fed fed = feed(events);
    ASSERT_EQ(fed.stopped, std::nullopt);
    ASSERT_EQ(describe(fed.documents), expected);
  }
}

TEST(loader_mapping, repeated_keys_in_a_large_mapping_keep_their_order) {
  // Enough keys for the hash index; then keys 3 and 15 come again, 3 twice.
  std::string events = "+DOC\n+MAP\n";
  std::string expected = "{";
  for (int i = 0; i < 20; ++i) {
    events +=
        "=VAL :k" + std::to_string(i) + "\n=VAL :" + std::to_string(i) + "\n";
    // These two are left out here because their first places are given up; they are expected at
    // the end, after k19.
    if (i != 3 && i != 15) {
      expected += "'k" + std::to_string(i) + "': " + std::to_string(i) + ", ";
    }
  }
  // The first k3 moves behind k19, k15 behind it, and the second k3 behind k15, which leaves k15
  // with -2 and then k3 with -3.
  events += "=VAL :k3\n=VAL :-1\n=VAL :k15\n=VAL :-2\n=VAL :k3\n=VAL :-3\n";
  events += "-MAP\n-DOC";
  expected += "'k15': -2, 'k3': -3}";
  const Fed fed = feed(events);
  ASSERT_EQ(fed.stopped, std::nullopt);
  EXPECT_EQ(describe(fed.documents), expected);
  // Looks up a key that moved and one that did not, since a lookup must still find the right entry
  // after the moves.
  EXPECT_EQ(fed.documents[0].lookup_key("k3").integer(), -3);
  EXPECT_EQ(fed.documents[0].lookup_key("k19").integer(), 19);
}

TEST(loader_mapping, thousands_of_keys_given_three_times) {
  std::string events = "+DOC\n+MAP\n";
  for (int round = 0; round < 3; ++round) {
    // Each round moves every key to the end in the same order, so after three rounds the order is
    // again k0 to k19999. Of 60000 pairs 20000 remain, each with the last round's value, 2.
    for (int i = 0; i < 20000; ++i) {
      events += "=VAL :k" + std::to_string(i) +
                "\n=VAL :" + std::to_string(round) + "\n";
    }
  }
  events += "-MAP\n-DOC";
  const Fed fed = feed(events);
  ASSERT_EQ(fed.stopped, std::nullopt);
  const Node& root = fed.documents[0];
  ASSERT_EQ(root.entries().size(), 20000u);
  EXPECT_EQ(root.entries().front().key.text(), "k0");
  EXPECT_EQ(root.entries().back().key.text(), "k19999");
  EXPECT_EQ(root.lookup_key("k12345").integer(), 2);
}

// Keys that once crowded one stretch of the index load like any
// others: in input order, a repeated one moved to the end, each found. The
// anchor table takes them as names as well.
TEST(loader_mapping, flooding_keys_keep_the_input_order) {
  const std::vector<std::string> keys = qelt::testing::flooding_keys(20000);
  std::string input = qelt::testing::mapping_of_keys("flood", keys);
  input += keys[7] + ": 2\n";
  for (std::size_t i = 0; i < 2000; ++i) {
    // Here the same strings serve as anchor names, under new keys a0 to a1999, so they cannot
    // disturb the entries before.
    input += "a" + std::to_string(i) + ": &" + keys[i] + " x\n";
  }
  input += "last: *" + keys[1999] + "\n";
  const qelt::document::LoadResult loaded =
      qelt::document::load_documents(input);
  ASSERT_TRUE(loaded.ok());
  const Node& root = loaded.documents()[0];
  const auto entries = root.entries();
  // The leading metadata entry, the 20000 keys, the 2000 anchored entries and the final alias:
  // 22002. The repeated key adds none.
  ASSERT_EQ(entries.size(), 1 + keys.size() + 2000 + 1);
  EXPECT_EQ(entries[0].key.text(), "metadata");
  // The position starts at 1, behind metadata. Key 7 takes no place here, so the keys after it
  // stand one place earlier: key 6 at 7, key 8 at 8. That leaves the place at keys.size() for key
  // 7 itself.
  for (std::size_t i = 0, at = 1; i < keys.size(); ++i) {
    if (i == 7) continue;
    ASSERT_EQ(entries[at++].key.text(), keys[i]);
  }
  EXPECT_EQ(entries[keys.size()].key.text(), keys[7]);
  EXPECT_EQ(root.lookup_key(keys[7]).integer(), 2);
  for (const std::string& key : keys) {
    ASSERT_EQ(root.lookup_key(key).kind(), NodeKind::integer);
  }
  EXPECT_EQ(root.lookup_key("last").text(), "x");
}

// Anchors of one name rank by where their nodes begin, not where they end: an outer sequence that
// closes after an inner scalar is still the older one. An alias to a collection still open gives a
// bad value and does not stop the load.
TEST(loader_aliases, copies_resolve_to_the_latest_earlier_anchor) {
  constexpr TreeCase cases[] = {
      {"+DOC\n+MAP\n=VAL :base\n+MAP &b\n=VAL :x\n=VAL :1\n-MAP\n"
       "=VAL :copy\n=ALI *b\n-MAP\n-DOC",
       "{'base': {'x': 1}, 'copy': {'x': 1}}"},
      // An alias inside its own anchor's collection is a bad value.
      {"+DOC\n+MAP\n=VAL :a\n+SEQ &x\n=VAL :1\n=ALI *x\n-SEQ\n-MAP\n-DOC",
       "{'a': [1, bad]}"},
      // Every occurrence is a new anchor.
      {"+DOC\n+SEQ\n=VAL &a :1\n=VAL &a :2\n=ALI *a\n-SEQ\n-DOC", "[1, 2, 2]"},
      {"+DOC\n+SEQ\n=VAL &a :1\n=ALI *a\n=VAL &a :2\n=ALI *a\n-SEQ\n-DOC",
       "[1, 1, 2, 2]"},
      // The inner anchor came later than the outer one of the same name.
      {"+DOC\n+SEQ\n+SEQ &a\n=VAL &a :1\n-SEQ\n=ALI *a\n-SEQ\n-DOC",
       "[[1], 1]"},
      {"+DOC\n+SEQ\n+SEQ &a\n=VAL &a :1\n=ALI *a\n-SEQ\n=ALI *a\n-SEQ\n-DOC",
       "[[1, 1], 1]"},
      // The merge key is an ordinary text key.
      {"+DOC\n+SEQ\n+MAP &b\n=VAL :x\n=VAL :1\n-MAP\n+MAP\n=VAL :<<\n"
       "=ALI *b\n-MAP\n-SEQ\n-DOC",
       "[{'x': 1}, {'<<': {'x': 1}}]"},
      // An alias as a key; copies of copies.
      {"+DOC\n+SEQ\n=VAL &k :key\n+MAP &m\n=ALI *k\n=ALI *k\n-MAP\n"
       "+SEQ &s\n=ALI *m\n=ALI *m\n-SEQ\n=ALI *s\n-SEQ\n-DOC",
       "['key', {'key': 'key'}, [{'key': 'key'}, {'key': 'key'}], "
       "[{'key': 'key'}, {'key': 'key'}]]"},
      // The anchored node keeps its typing; quoted stays quoted.
      {"+DOC\n+SEQ\n=VAL &n :0x10\n=VAL &t \"0x10\n=ALI *n\n=ALI *t\n"
       "-SEQ\n-DOC",
       "[16, '0x10', 16, '0x10']"},
  };
  expect_trees(cases);
}

TEST(loader_aliases, a_copy_is_independent_of_its_anchor) {
  const Fed fed = feed(
      "+DOC\n+MAP\n=VAL :base\n+MAP &b\n=VAL :x\n+SEQ\n=VAL :1\n-SEQ\n-MAP\n"
      "=VAL :copy\n=ALI *b\n-MAP\n-DOC");
  ASSERT_EQ(fed.stopped, std::nullopt);
  const Node& base = fed.documents[0].lookup_key("base");
  const Node& copy = fed.documents[0].lookup_key("copy");
  EXPECT_EQ(base, copy);
  // Equal by value but held in separate storage, in the outer mapping and in the sequence nested
  // in it, so the copy goes all the way down.
  EXPECT_NE(base.entries().data(), copy.entries().data());
  EXPECT_NE(base.lookup_key("x").elements().data(),
            copy.lookup_key("x").elements().data());
  // Looking up a key that is not there yields a bad node, and an alias as a plain value brings in
  // no merge key.
  EXPECT_EQ(copy.lookup_key("<<").kind(), NodeKind::bad);
}

// Ten thousand anchors, a collection's among them and names given twice:
// each alias finds its own anchor, however many came between.
TEST(loader_aliases, many_anchors_each_found_by_its_name) {
  std::string yaml;
  for (int i = 0; i < 10000; ++i) {
    yaml += "- &a" + std::to_string(i) + " " + std::to_string(i) + "\n";
    // This extra item takes index 5001, so the anchors after it stand one place further on: a5001
    // is item 5002.
    if (i == 5000) yaml += "- &s [x, y]\n";
  }
  yaml += "- &a7 seven\n- *a0\n- *a4097\n- *a7\n- *a9999\n- *s\n";
  const qelt::document::LoadResult loaded =
      qelt::document::load_documents(yaml);
  ASSERT_TRUE(loaded.ok());
  const std::span<const Node> items = loaded.documents()[0].elements();
  // 10000 numbers, the sequence, the second a7 and five aliases make 10007, so the aliases begin
  // at item 10002.
  ASSERT_EQ(items.size(), 10007u);
  EXPECT_EQ(items[10002].integer(), 0);
  EXPECT_EQ(items[10003].integer(), 4097);
  // The second a7, not the number 7 from the first.
  EXPECT_EQ(items[10004].text(), "seven");
  EXPECT_EQ(items[10005].integer(), 9999);
  EXPECT_EQ(items[10006], items[5001]);
  EXPECT_EQ(items[10006].elements().size(), 2u);
}

// The anchor is absent, comes only after the alias, or belongs to the document before: names do
// not carry over from one document to the next.
TEST(loader_aliases, alias_without_an_earlier_anchor_in_its_document_fails) {
  for (const std::string_view events : {
           "+DOC\n=ALI *a\n-DOC"sv,
           "+DOC\n+SEQ\n=ALI *a\n=VAL &a :1\n-SEQ\n-DOC"sv,
           "+DOC\n=VAL &a :1\n-DOC\n+DOC\n=ALI *a\n-DOC"sv,
       }) {
    SCOPED_TRACE(std::string(events));
    const Fed fed = feed(events);
    EXPECT_NE(fed.stopped, std::nullopt);
    EXPECT_EQ(fed.stopped_kind, qelt::base::FailureKind::malformed_input);
  }
}

// Ten anchors, each a sequence of ten aliases to the one before: the last
// would expand to 10^10 nodes.
std::string laughs(int levels, int width) {
  // The levels count the scalar l0, so 4 levels of width 10 give l0 to l3, and l3 expands to 10 *
  // 10 * 10 = 1000 scalars. All of them are items of one outer sequence.
  std::string events = "+DOC\n+SEQ\n=VAL &l0 :lol\n";
  for (int level = 1; level < levels; ++level) {
    events += "+SEQ &l" + std::to_string(level) + "\n";
    for (int i = 0; i < width; ++i) {
      events += "=ALI *l" + std::to_string(level - 1) + "\n";
    }
    events += "-SEQ\n";
  }
  return events + "-SEQ\n-DOC";
}

TEST(loader_aliases, expansion_beyond_the_allowance_fails) {
  const Fed fed = feed(laughs(10, 10));
  EXPECT_NE(fed.stopped, std::nullopt);
  // The search reads a piece again from the account before it by this kind.
  EXPECT_EQ(fed.stopped_kind, qelt::base::FailureKind::alias_budget);
  // A small expansion is within the allowance.
  const Fed small = feed(laughs(4, 10));
  ASSERT_EQ(small.stopped, std::nullopt);
  const auto levels = small.documents[0].elements();
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_EQ(levels[3].elements().size(), 10u);
}

// Many aliases alone are no reason to stop: each copies one mapping of two entries, so the total
// grows in step with the input, unlike the nested aliases of the test before, which multiply at
// each level.
TEST(loader_aliases, thousands_of_aliases_to_small_anchors_stay_within) {
  std::string events =
      "+DOC\n+SEQ\n+MAP &labels\n=VAL :app\n=VAL :web\n=VAL :tier\n"
      "=VAL :front\n-MAP\n";
  for (int i = 0; i < 20000; ++i) events += "=ALI *labels\n";
  events += "-SEQ\n-DOC";
  const Fed fed = feed(events);
  ASSERT_EQ(fed.stopped, std::nullopt);
  EXPECT_EQ(fed.documents[0].elements().size(), 20001u);
  EXPECT_EQ(fed.documents[0].elements()[20000], fed.documents[0].elements()[0]);
}

TEST(loader_depth, deep_trees_load_copy_and_compare_without_recursion) {
  // Ten thousand open sequences, anchored, aliased and used as two keys.
  constexpr int depth = 10000;
  // The anchor sits on the outermost sequence, so the alias copies the whole depth, 10001
  // sequences around one scalar.
  std::string deep = "+SEQ &d\n";
  for (int i = 0; i < depth; ++i) deep += "+SEQ\n";
  deep += "=VAL :x\n";
  for (int i = 0; i < depth; ++i) deep += "-SEQ\n";
  deep += "-SEQ\n";
  const std::string events =
      "+DOC\n+MAP\n" + deep + "=VAL :1\n=ALI *d\n" + "=VAL :2\n-MAP\n-DOC";
  const Fed fed = feed(events);
  ASSERT_EQ(fed.stopped, std::nullopt);
  const Node& root = fed.documents[0];
  ASSERT_EQ(root.kind(), NodeKind::mapping);
  // A single entry means that the copied key was found equal to the first one, which takes a
  // comparison down to the innermost scalar; its value 2 then replaced 1.
  ASSERT_EQ(root.entries().size(), 1u);
  EXPECT_EQ(root.entries()[0].value.integer(), 2);
}

TEST(loader_documents, each_document_in_order_and_the_filter_keeps_some) {
  constexpr std::string_view events =
      "+DOC\n=VAL :one\n-DOC\n+DOC\n=VAL :\n-DOC\n+DOC\n+SEQ\n=VAL \"two\n"
      "-SEQ\n-DOC\n+DOC\n=VAL :three\n-DOC";
  EXPECT_EQ(describe(feed(events).documents),
            "'one' | null | ['two'] | 'three'");
  EXPECT_EQ(describe(feed("").documents), "");

  // The kind is tested first, so the text is asked for only from roots that are texts. Only the
  // document 'one' is dropped, and the rest keep their order.
  const qelt::document::DocumentFilter keep = [](const Node& root) {
    return root.kind() != NodeKind::text || root.text() != "one";
  };
  EXPECT_EQ(describe(feed(events, &keep).documents),
            "null | ['two'] | 'three'");
}

// ---- From YAML text, through the reader.

struct TextCase {
  std::string_view yaml;
  std::string_view tree;  // the documents, " | " between them
};

// Chosen over the other overload by the element type of the array passed. A failed load ends the
// helper, and its detail is printed.
void expect_trees(std::span<const TextCase> cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.yaml));
    const qelt::document::LoadResult result =
        qelt::document::load_documents(c.yaml);
    ASSERT_TRUE(result.ok()) << result.failure().detail;
    EXPECT_EQ(describe(result.documents()), c.tree);
  }
}

// A --- opens a document even with nothing after it, which loads as null, while blank lines and
// comments alone open none. Further ... lines add no document either: "...\n...\n---" still leads
// straight to the second one.
TEST(load_documents, documents_of_a_stream) {
  constexpr TextCase cases[] = {
      {"", ""},
      {"\n\n  \n", ""},
      {"# only a comment\n# and another\n", ""},
      {"---\n", "null"},
      {"---\n---\n", "null | null"},
      {"a: 1\n---\n", "{'a': 1} | null"},
      {"# leading comment\n\na: 1\n---\nb: 2\n", "{'a': 1} | {'b': 2}"},
      {"a: 1\n...\n---\nb: 2\n", "{'a': 1} | {'b': 2}"},
      {"a: 1\n...\n...\n---\nb: 2\n...\n", "{'a': 1} | {'b': 2}"},
      {"%YAML 1.2\n---\na: 1\n", "{'a': 1}"},
      {"a: 1\n...\n%YAML 1.2\n---\nb: 2\n", "{'a': 1} | {'b': 2}"},
      // A %TAG directive defines nothing: !e!int is just another tag.
      {"%TAG !e! tag:yaml.org,2002:\n---\n- !e!int 12\n- !!int 12\n",
       "['12', 12]"},
  };
  expect_trees(cases);
}

// The same rules as in the event scripts, now with the reader finding styles, tags and anchors
// itself. The last case adds the reader's own work on text: a literal block keeps its line end, a
// folded one joins its lines with a space, and a doubled quote becomes one.
TEST(load_documents, loading_rules_on_written_yaml) {
  constexpr TextCase cases[] = {
      {"a: 123\nb: '123'\nc: \"123\"\n", "{'a': 123, 'b': '123', 'c': '123'}"},
      {"key:\nanchored: &a\ntagged: !!null\n",
       "{'key': null, 'anchored': '', 'tagged': bad}"},
      {"a: 1\nb: 2\na: 3\n", "{'b': 2, 'a': 3}"},
      {"1: x\n0x1: y\n", "{1: 'y'}"},
      {"'1': x\n1: y\n", "{'1': 'x', 1: 'y'}"},
      {"a: &x [1, *x]\n", "{'a': [1, bad]}"},
      {"!!int x: 1\n", "{bad: 1}"},
      {"- !!int 12\n- !!int 0x1F\n- !!str 12\n- !!float 1\n- !!bool yes\n"
       "- !!null ~\n- !<tag:yaml.org,2002:int> 12\n- !foo 12\n- !!int '12'\n",
       "[12, bad, '12', real(1), bad, null, '12', '12', '12']"},
      {"- |\n  literal 12\n- >\n  folded\n  12\n- 'it''s'\n",
       "['literal 12\n', 'folded 12\n', 'it's']"},
  };
  expect_trees(cases);
}

TEST(load_documents, malformed_anywhere_is_a_failure_without_documents) {
  using qelt::base::FailureKind;
  struct Case {
    std::string_view yaml;
    FailureKind kind;
    std::uint64_t line;
  };
  const std::string aliases =
      "a: &a [x, x, x, x, x, x, x, x, x, x]\n"
      "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
      "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
      "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\n";
  // The depth limit shows only on this path from text: the builder alone took an event script of
  // ten thousand nested sequences.
  const std::string deep = "a:\n  b: " + std::string(10000, '{');
  const Case cases[] = {
      {"a: 1\n...\nb: 2\n", FailureKind::malformed_input, 3},
      {"...\na: 1\n", FailureKind::malformed_input, 1},
      {"a: &x 1\n---\nb: *x\n", FailureKind::malformed_input, 3},
      {"a: *x\n", FailureKind::malformed_input, 1},
      {"a: 1\n---\nb: [1, 2\n", FailureKind::malformed_input, 4},
      {"a: 1\n---\nb: 'open\n", FailureKind::malformed_input, 3},
      {aliases, FailureKind::alias_budget, 5},
      {deep, FailureKind::nesting_too_deep, 2},
  };
  for (const Case& c : cases) {
    // The deepest input is thousands of bytes long, so only its start is put in the trace.
    SCOPED_TRACE(std::string(c.yaml.substr(0, 60)));
    const qelt::document::LoadResult result =
        qelt::document::load_documents(c.yaml);
    // A failure covers the whole input: several cases have a well-formed first document, and the
    // load still does not succeed.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().kind, c.kind) << result.failure().detail;
    EXPECT_EQ(result.failure().line, c.line);
  }
}

}  // namespace
