// The loaded document tree: eight kinds of node, node equality and hashing,
// and the two queries the path match asks. Nodes are small values whose
// texts and child arrays live in an Arena or in the input text; the tree
// does not own them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qelt::document {

class Arena;

enum class NodeKind : std::uint8_t {
  text,
  integer,
  real,
  boolean,
  null,
  sequence,
  mapping,
  bad,
};

struct MappingEntry;

class Node {
 public:
  /// The shared bad value's kind; every default Node is a bad value.
  constexpr Node() = default;

  [[nodiscard]] static constexpr Node make_text(std::string_view bytes) {
    return Node(NodeKind::text, bytes.data(), bytes.size());
  }
  [[nodiscard]] static constexpr Node make_integer(std::int64_t value) {
    return Node(NodeKind::integer, nullptr, static_cast<std::size_t>(value));
  }
  /// written is the real exactly as written in the input.
  [[nodiscard]] static constexpr Node make_real(std::string_view written) {
    return Node(NodeKind::real, written.data(), written.size());
  }
  [[nodiscard]] static constexpr Node make_boolean(bool value) {
    return Node(NodeKind::boolean, nullptr, value ? 1 : 0);
  }
  [[nodiscard]] static constexpr Node make_null() {
    return Node(NodeKind::null, nullptr, 0);
  }
  /// The elements array must outlive the node.
  [[nodiscard]] static constexpr Node make_sequence(
      std::span<const Node> elements) {
    return Node(NodeKind::sequence, elements.data(), elements.size());
  }
  /// Copies entries into arena and indexes their keys; no two keys may be
  /// equal (the loader merges repeated keys before this).
  [[nodiscard]] static Node make_mapping(Arena& arena,
                                         std::span<const MappingEntry> entries);

  [[nodiscard]] constexpr NodeKind kind() const { return kind_; }
  /// The bytes of a text node.
  [[nodiscard]] constexpr std::string_view text() const {
    return {static_cast<const char*>(data_), size_};
  }
  /// The text of a real node, exactly as written.
  [[nodiscard]] constexpr std::string_view real_text() const { return text(); }
  [[nodiscard]] constexpr std::int64_t integer() const {
    return static_cast<std::int64_t>(size_);
  }
  [[nodiscard]] constexpr bool boolean() const { return size_ != 0; }
  /// A sequence's elements in order; empty for other kinds.
  [[nodiscard]] std::span<const Node> elements() const {
    if (kind_ != NodeKind::sequence) return {};
    return {static_cast<const Node*>(data_), size_};
  }
  /// A mapping's entries in the mapping's order; empty for other kinds.
  [[nodiscard]] std::span<const MappingEntry> entries() const;

  /// The value whose key is the text node holding exactly key, or the
  /// shared bad value.
  [[nodiscard]] const Node& lookup_key(std::string_view key) const;

  /// Deep equality: texts and reals by bytes, integers and booleans by
  /// value, sequences and mappings element by element in order.
  friend bool operator==(const Node& a, const Node& b);

  /// A deep copy of original whose arrays are fresh in arena, making at
  /// most allowance nodes (lowered by those made); nullopt beyond it.
  friend std::optional<Node> copy_tree(Arena& arena, const Node& original,
                                       std::uint64_t& allowance);

 private:
  constexpr Node(NodeKind kind, const void* data, std::size_t size)
      : kind_(kind), data_(data), size_(size) {}

  NodeKind kind_ = NodeKind::bad;
  const void* data_ = nullptr;  // text bytes, elements or mapping entries
  // Bytes, elements or entries; an integer's value (two's complement) or a
  // boolean's 0 or 1, which keeps every node at three words.
  std::size_t size_ = 0;
};

struct MappingEntry {
  Node key;
  Node value;
};

// Inline: the writer and the path match ask it of every mapping. Another
// kind's array is never read, as its span is empty.
inline std::span<const MappingEntry> Node::entries() const {
  return {static_cast<const MappingEntry*>(data_),
          kind_ == NodeKind::mapping ? size_ : 0};
}

[[nodiscard]] std::optional<Node> copy_tree(Arena& arena, const Node& original,
                                            std::uint64_t& allowance);

/// The number of nodes in the tree that node heads, node included.
[[nodiscard]] std::uint64_t count_nodes(const Node& node);

/// The one bad value, which every failed lookup answers with.
[[nodiscard]] const Node& bad_value();

/// A hash consistent with node equality (equal nodes hash alike), keyed
/// with the run's key: the input cannot choose keys that share a slot.
[[nodiscard]] std::uint64_t hash_node(const Node& node);

/// The hash a text node holding bytes has, without making the node.
[[nodiscard]] std::uint64_t hash_text_key(std::string_view bytes);

/// lookup_key as a free function: a failed step stays on the bad value.
[[nodiscard]] inline const Node& lookup_key(const Node& node,
                                            std::string_view key) {
  return node.lookup_key(key);
}

/// The text of a text node; nothing for every other kind, reals included.
[[nodiscard]] inline std::optional<std::string_view> as_text(const Node& node) {
  if (node.kind() != NodeKind::text) return std::nullopt;
  return node.text();
}

}  // namespace qelt::document
