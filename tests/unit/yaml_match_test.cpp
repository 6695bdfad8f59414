/*
 * Checks how a dotted path and a search text select YAML documents. Paths are first cut into
 * segments on their own; those segments are then applied to single root nodes through
 * document_matches, on a fixture tree and on roots that are not mappings. Last, find_matches takes
 * the uncut path and goes through a whole document list. That list is made by sending events to a
 * DocumentBuilder, while the fixture assembles its nodes directly.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/arena.h"
#include "yaml/events.h"
#include "yaml/loader_builder.h"
#include "yaml/match.h"
#include "yaml/node.h"

namespace {

using qelt::yaml::document_matches;
using qelt::yaml::MappingEntry;
using qelt::yaml::Node;
using qelt::yaml::split_node_path;

TEST(split_node_path, cuts_at_every_dot_and_keeps_empty_segments) {
  struct Case {
    std::string_view path;
    std::vector<std::string_view> segments;
  };
  // In each case the number of segments is the number of dots plus one, so the result is not empty
  // even for an empty path: "" gives one empty segment, and "a..b", with two dots, gives "a", ""
  // and "b".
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
  MatchDocument() {
    const Node web = Node::make_text("web");
    labels_ = {{Node::make_text("app"), web}};
    // The unusual keys would give false matches under a looser lookup: "a.b" contains the
    // separator, 80 and true would equal the segments "80" and "true" if keys were compared by
    // their written form, and the null key sits beside a real empty text key.
    metadata_ = {
        {Node::make_text("name"), web},
        {Node::make_text("labels"), Node::make_mapping(arena_, labels_)},
        {Node::make_text(""), Node::make_text("empty key")},
        {Node::make_text("a.b"), Node::make_text("dotted")},
        {Node::make_integer(80), Node::make_text("integer key")},
        {Node::make_boolean(true), Node::make_text("boolean key")},
        {Node::make_null(), Node::make_text("null key")},
    };
    list_ = {web};
    // "port" and "quoted" hold the same characters, so only the node's kind separates them. "Name"
    // differs from the path "name" by case alone, which makes a lookup that ignores case fail the
    // test.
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

  // Declared first and therefore destroyed last. The vectors the nodes are built from are members
  // too, so everything behind root_ lasts as long as the test.
  qelt::yaml::Arena arena_;
  std::vector<MappingEntry> labels_;
  std::vector<MappingEntry> metadata_;
  std::vector<Node> list_;
  std::vector<MappingEntry> root_entries_;
  Node root_;
};

TEST_F(MatchDocument, only_a_text_node_with_the_same_bytes_matches) {
  struct Case {
    std::string_view path;
    std::string_view search;
    bool matches;
  };
  // A null value is not an empty text: searching for "" fails on "nothing" and succeeds on
  // "empty". "metadata." is cut into "metadata" and "", which reaches the text "empty key" but not
  // the null key's value. "metadata.a.b" is cut into three segments and so looks for "a", not for
  // the key "a.b".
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " = " + std::string(c.search));
    EXPECT_EQ(document_matches(root_, split_node_path(c.path), c.search),
              c.matches);
  }
}

TEST(document_matches, roots_that_are_not_mappings_never_match) {
  const std::vector<Node> elements{Node::make_text("web")};
  const Node roots[] = {
      Node::make_sequence(elements), Node::make_text("web"),
      Node::make_text(""),           Node::make_null(),
      Node::make_integer(0),         qelt::yaml::bad_value(),
  };
  for (const Node& root : roots) {
    // The path "" still gives one segment, and a segment needs a mapping to be looked up in. That
    // is why the text roots "web" and "" do not match even when the search equals their own bytes.
    for (const std::string_view path : {"", "metadata.name", "."}) {
      EXPECT_FALSE(document_matches(root, split_node_path(path), "web"));
      EXPECT_FALSE(document_matches(root, split_node_path(path), ""));
    }
  }
}

// Documents whose root is {metadata: {name: NAME}}, one per name.
qelt::yaml::DocumentList named_documents(
    const std::vector<std::string_view>& names) {
  qelt::yaml::DocumentList documents;
  qelt::yaml::DocumentBuilder builder(documents, nullptr);
  // Keys and values are sent as the same event, so only the order of the calls tells them apart.
  const auto scalar = [&builder](std::string_view text) {
    qelt::yaml::Scalar event;
    event.text = text;
    event.text_in_input = true;
    EXPECT_TRUE(builder.on_scalar(event));
  };
  for (const std::string_view name : names) {
    // The inner mapping is the value of "metadata" and must be closed before the outer one. With
    // no names the loop sends nothing and the list stays empty.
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

TEST(find_matches, gives_every_matching_position_in_ascending_order) {
  struct Case {
    std::vector<std::string_view> names;
    std::vector<std::size_t> matches;
  };
  // Positions count from 0, so web, db, web gives 0 and 2. A list without a match and an empty
  // list both give an empty result.
  const Case cases[] = {
      {{"web", "db", "web"}, {0, 2}},
      {{"web", "web"}, {0, 1}},
      {{"db", "cache"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const qelt::yaml::DocumentList documents = named_documents(c.names);
    EXPECT_EQ(qelt::yaml::find_matches(documents, "metadata.name", "web"),
              c.matches);
  }
}

}  // namespace
