/*
 * Builds small documents from the node factories and checks equality, hashing, key lookup and text
 * access against each other. Equal nodes must also hash alike, and a text key hashed on its own
 * must match the text node made from it. Lookups that find nothing are followed to one shared bad
 * node, compared by address. Two tests scale up, one to 200000 nested sequences and one to a
 * mapping of 5001 entries.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document/arena.h"
#include "document/node.h"
#include "support/hostile_input.h"

namespace {

using qelt::document::Arena;
using qelt::document::hash_node;
using qelt::document::MappingEntry;
using qelt::document::Node;
using qelt::document::NodeKind;

TEST(node_equality, kinds_never_mix_and_values_compare_by_their_rule) {
  struct Case {
    Node a;
    Node b;
    bool equal;
  };
  // Text "1" and real "1" carry the same characters, so the kind alone tells them apart. Reals
  // compare by spelling and not by value, which is why "1.0" and "1.00" differ. A default-made
  // node equals the bad value but not null.
  const Case cases[] = {
      {Node::make_text("1"), Node::make_integer(1), false},
      {Node::make_text("1"), Node::make_real("1"), false},
      {Node::make_integer(1), Node::make_real("1"), false},
      {Node::make_integer(1), Node::make_boolean(true), false},
      {Node::make_integer(0), Node::make_null(), false},
      {Node::make_null(), Node(), false},
      {Node::make_text(""), Node::make_null(), false},
      {Node::make_text("1"), Node::make_text("1"), true},
      {Node::make_text("a"), Node::make_text("A"), false},
      {Node::make_integer(31), Node::make_integer(31), true},
      {Node::make_integer(-1), Node::make_integer(1), false},
      {Node::make_real("1.0"), Node::make_real("1.0"), true},
      {Node::make_real("1.0"), Node::make_real("1.00"), false},
      {Node::make_boolean(true), Node::make_boolean(true), true},
      {Node::make_boolean(true), Node::make_boolean(false), false},
      {Node::make_null(), Node::make_null(), true},
      {Node(), qelt::document::bad_value(), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal);
    // The operands are swapped because a comparison that looks only at its left side's kind could
    // pass one way and fail the other.
    EXPECT_EQ(c.b == c.a, c.equal);
    // Hashes are compared only for equal pairs, since equality promises equal hashes while
    // inequality promises nothing.
    if (c.equal) {
      EXPECT_EQ(hash_node(c.a), hash_node(c.b));
    }
  }
}

TEST(node_equality, collections_compare_in_order) {
  Arena arena;
  const Node one = Node::make_integer(1);
  const Node two = Node::make_integer(2);
  const Node a = Node::make_text("a");
  const Node b = Node::make_text("b");
  const std::vector<Node> one_two{one, two};
  // The same values in a second vector, so equality has to come from the elements and not from
  // shared storage.
  const std::vector<Node> one_two_again{one, two};
  const std::vector<Node> two_one{two, one};
  const std::vector<Node> just_one{one};
  EXPECT_EQ(Node::make_sequence(one_two), Node::make_sequence(one_two_again));
  EXPECT_EQ(hash_node(Node::make_sequence(one_two)),
            hash_node(Node::make_sequence(one_two_again)));
  EXPECT_NE(Node::make_sequence(one_two), Node::make_sequence(two_one));
  EXPECT_NE(Node::make_sequence(one_two), Node::make_sequence(just_one));
  // Both are empty, so no element can differ and the kind has to decide.
  EXPECT_NE(Node::make_sequence({}), Node::make_mapping(arena, {}));

  const std::vector<MappingEntry> ab{{a, one}, {b, two}};
  const std::vector<MappingEntry> ab_again{{a, one}, {b, two}};
  const std::vector<MappingEntry> ba{{b, two}, {a, one}};
  // Has the same keys in the same order as ab and differs only in the last value, 1 instead of 2,
  // so a comparison of keys alone would wrongly pass.
  const std::vector<MappingEntry> ab_other_value{{a, one}, {b, one}};
  EXPECT_EQ(Node::make_mapping(arena, ab), Node::make_mapping(arena, ab_again));
  EXPECT_EQ(hash_node(Node::make_mapping(arena, ab)),
            hash_node(Node::make_mapping(arena, ab_again)));
  // Entry order is part of a mapping's value: {a: 1, b: 2} and {b: 2, a: 1} are unequal.
  EXPECT_NE(Node::make_mapping(arena, ab), Node::make_mapping(arena, ba));
  EXPECT_NE(Node::make_mapping(arena, ab),
            Node::make_mapping(arena, ab_other_value));
  // A sequence [a, 1] and a mapping {a: 1} walk the same leaves.
  const std::vector<Node> a_one{a, one};
  const std::vector<MappingEntry> a_to_one{{a, one}};
  EXPECT_NE(Node::make_sequence(a_one), Node::make_mapping(arena, a_to_one));
}

// Builds [[[...[x]...]]] depth levels deep; the chain lives in storage.
Node nested_sequence(std::vector<Node>& storage, std::size_t depth, Node x) {
  // Sized once up front, because the sequences made below point at elements of storage and growing
  // the vector would move them. The caller must likewise keep storage alive and unresized while
  // the result is used.
  storage.assign(depth, Node());
  Node inner = x;
  for (std::size_t i = 0; i < depth; ++i) {
    storage[i] = inner;
    // Wraps the element just stored in a sequence of length one. With depth 3, storage holds x,
    // [x] and [[x]], and [[[x]]] is returned without being stored. With depth 0 the loop is
    // skipped and x itself comes back.
    inner = Node::make_sequence({&storage[i], 1});
  }
  return inner;
}

TEST(node_equality, deep_trees_compare_and_hash_without_recursion) {
  constexpr std::size_t depth = 200000;  // far beyond any native stack
  std::vector<Node> left_storage;
  std::vector<Node> right_storage;
  std::vector<Node> other_storage;
  const Node left = nested_sequence(left_storage, depth, Node::make_text("x"));
  const Node right =
      nested_sequence(right_storage, depth, Node::make_text("x"));
  // Differs from left only in the innermost text, so both the comparison and the hash must get
  // through all 200000 levels to tell them apart.
  const Node other =
      nested_sequence(other_storage, depth, Node::make_text("y"));
  EXPECT_EQ(left, right);
  EXPECT_NE(left, other);
  EXPECT_EQ(hash_node(left), hash_node(right));
  EXPECT_NE(hash_node(left), hash_node(other));
}

TEST(hash_node, equal_nodes_hash_alike_and_a_text_key_as_its_node) {
  Arena arena;
  const std::vector<Node> pair{Node::make_text("a"), Node::make_integer(1)};
  const std::vector<MappingEntry> entries{
      {Node::make_text("k"), Node::make_sequence(pair)}};
  const Node nodes[] = {
      Node::make_text("metadata"),
      Node::make_text(""),
      Node::make_real("1"),
      Node::make_integer(1),
      Node::make_boolean(true),
      Node::make_null(),
      qelt::document::bad_value(),
      Node::make_sequence(pair),
      Node::make_mapping(arena, entries),
  };
  for (const Node& node : nodes) {
    // The copy sits at another address, so a hash that took in the node's own address would fail
    // here.
    const Node copy = node;
    EXPECT_EQ(hash_node(node), hash_node(copy));
  }
  // Unequal nodes of a like look: kinds, lengths and bytes all count.
  for (std::size_t i = 0; i < std::size(nodes); ++i) {
    // Starting at i + 1 visits each pair once and never a node with itself: nine nodes give 36
    // pairs.
    for (std::size_t j = i + 1; j < std::size(nodes); ++j) {
      EXPECT_NE(hash_node(nodes[i]), hash_node(nodes[j])) << i << " " << j;
    }
  }
  // The text hash and the node hash must agree, or a table filled with one could not be searched
  // with the other. The keys cover the empty text, a short one and a longer one.
  for (const std::string_view key : {"", "name", "a longer key than a word"}) {
    EXPECT_EQ(qelt::document::hash_text_key(key),
              hash_node(Node::make_text(key)));
  }
}

// Keys worked out against the unseeded hash all crowd the first
// slots of the index; under the run's key they spread like any keys.
TEST(hash_node, flooding_keys_spread_over_the_slots) {
  using qelt::testing::flooding_slots;
  using qelt::testing::flooding_window;
  const std::vector<std::string> keys = qelt::testing::flooding_keys(50000);
  std::size_t crowded = 0;
  for (const std::string& key : keys) {
    // The mask keeps the low bits of the hash, which equals a modulo as long as flooding_slots is
    // a power of two.
    if ((qelt::document::hash_text_key(key) & (flooding_slots - 1)) <
        flooding_window) {
      ++crowded;
    }
  }
  // Spread evenly, about 195 of them land there.
  EXPECT_LT(crowded, 1000u);
}

TEST(lookup_key, finds_only_text_keys_with_the_same_bytes) {
  Arena arena;
  const std::vector<MappingEntry> entries{
      {Node::make_integer(80), Node::make_text("integer key")},
      {Node::make_boolean(true), Node::make_text("boolean key")},
      {Node::make_null(), Node::make_text("null key")},
      {Node::make_real("1.5"), Node::make_text("real key")},
      {Node::make_text("name"), Node::make_text("web")},
      {Node::make_text(""), Node::make_text("empty key")},
      {Node::make_text("a.b"), Node::make_text("dotted key")},
  };
  const Node mapping = Node::make_mapping(arena, entries);
  struct Case {
    std::string_view key;
    std::optional<std::string_view> found;
  };
  // "80", "true" and "1.5" spell keys that are present under other kinds, and the last three miss
  // "name" by a case, a trailing space or a missing letter.
  constexpr Case cases[] = {
      {"name", "web"}, {"", "empty key"}, {"a.b", "dotted key"},
      {"80", {}},      {"true", {}},      {"1.5", {}},
      {"Name", {}},    {"name ", {}},     {"nam", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    // Every value in the mapping is text, so an empty optional here can only mean that the key was
    // not found.
    EXPECT_EQ(as_text(mapping.lookup_key(c.key)), c.found);
  }
  // Compares addresses, so a miss must return the shared node itself and not merely an equal one.
  EXPECT_EQ(&mapping.lookup_key("80"), &qelt::document::bad_value());
}

TEST(lookup_key, every_other_kind_answers_the_shared_bad_value) {
  // The sequence holds "name" and another case is the text "name", so neither an element nor the
  // node's own text may pass for a key.
  const std::vector<Node> elements{Node::make_text("name")};
  const Node others[] = {
      Node::make_sequence(elements), Node::make_text("name"),
      Node::make_integer(1),         Node::make_null(),
      Node::make_real("1.5"),        qelt::document::bad_value(),
  };
  for (const Node& node : others) {
    const Node& found = lookup_key(node, "name");
    EXPECT_EQ(&found, &qelt::document::bad_value());
    // Looking up in the result of a miss gives the same node again, so lookups can be chained
    // without a check after each step.
    EXPECT_EQ(&lookup_key(found, ""), &qelt::document::bad_value());
  }
}

TEST(lookup_key, indexed_mapping_finds_every_key_among_thousands) {
  Arena arena;
  std::vector<std::string> names;
  // All names are in place before any node is made from them, so no string moves while the entries
  // are built.
  for (int i = 0; i < 5000; ++i) names.push_back("key-" + std::to_string(i));
  std::vector<MappingEntry> entries;
  for (int i = 0; i < 5000; ++i) {
    entries.push_back({Node::make_text(names[static_cast<std::size_t>(i)]),
                       Node::make_integer(i)});
  }
  // An integer key whose hash neighbours the text keys never answers.
  entries.push_back({Node::make_integer(7), Node::make_integer(-1)});
  const Node mapping = Node::make_mapping(arena, entries);
  for (int i = 0; i < 5000; ++i) {
    const Node& found = mapping.lookup_key(names[static_cast<std::size_t>(i)]);
    // Stops at the first failure, so integer() is read only from a node known to be an integer.
    ASSERT_EQ(found.kind(), NodeKind::integer);
    ASSERT_EQ(found.integer(), i);
  }
  // One past the last name, as the names run from key-0 to key-4999.
  EXPECT_EQ(mapping.lookup_key("key-5000").kind(), NodeKind::bad);
  EXPECT_EQ(mapping.lookup_key("7").kind(), NodeKind::bad);
  ASSERT_EQ(mapping.entries().size(), 5001u);
  // Entries keep the order they were given in: index 4999 is the last text key and the integer key
  // follows at 5000. The size was asserted first so that this index is valid.
  EXPECT_EQ(mapping.entries()[4999].key.text(), "key-4999");
}

TEST(as_text, only_text_nodes_give_their_text) {
  // An empty text gives an optional that holds "", which must stay distinct from the empty
  // optional of the other kinds.
  EXPECT_EQ(as_text(Node::make_text("")), std::optional<std::string_view>(""));
  EXPECT_EQ(as_text(Node::make_text("web")),
            std::optional<std::string_view>("web"));
  // A real is made from characters too, but it still does not count as text.
  EXPECT_EQ(as_text(Node::make_real("1.5")), std::nullopt);
  EXPECT_EQ(as_text(Node::make_integer(1)), std::nullopt);
  EXPECT_EQ(as_text(Node::make_null()), std::nullopt);
  EXPECT_EQ(as_text(qelt::document::bad_value()), std::nullopt);
}

}  // namespace
