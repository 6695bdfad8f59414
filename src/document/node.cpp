#include "document/node.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/keyed_hash.h"
#include "document/arena.h"

namespace qelt::document {
namespace {

constexpr Node shared_bad_value{};

// Mappings up to this size are searched entry by entry: for a handful of
// keys a scan beats hashing the probe. Larger ones carry a hash index.
constexpr std::size_t scanned_mapping_limit = 8;

// The index of a mapping of count entries: a power of two of slots at least
// twice count, so that probes stay short.
std::size_t index_capacity(std::size_t count) {
  if (count <= scanned_mapping_limit) return 0;
  return std::bit_ceil(count * 2);
}

// A slot holds the upper half of the key's hash beside the entry's position
// plus one; zero is an empty slot.
std::uint64_t make_slot(std::uint64_t hash, std::size_t position) {
  return (hash & 0xffffffff00000000u) | (position + 1);
}

// Each node enters the hash as one header word, its kind in the top byte
// and its length (a boolean's value) below, then a text's bytes filled up
// to whole words or an integer's value. No two unequal trees give the same
// words, so finding keys that share a slot is as hard as breaking SipHash
// under a key the input never sees.
std::uint64_t header(NodeKind kind, std::uint64_t low) {
  constexpr std::uint64_t low_mask = (std::uint64_t{1} << 56) - 1;
  return (static_cast<std::uint64_t>(kind) << 56) | (low & low_mask);
}

void feed(base::SipHasher13& hasher, const Node& node) {
  switch (node.kind()) {
    case NodeKind::text:
    case NodeKind::real:
      hasher.write_word(header(node.kind(), node.text().size()));
      hasher.write_padded(node.text());
      return;
    case NodeKind::integer:
      hasher.write_word(header(node.kind(), 0));
      hasher.write_word(static_cast<std::uint64_t>(node.integer()));
      return;
    case NodeKind::boolean:
      hasher.write_word(header(node.kind(), node.boolean() ? 1 : 0));
      return;
    case NodeKind::sequence:
      hasher.write_word(header(node.kind(), node.elements().size()));
      return;
    case NodeKind::mapping:
      hasher.write_word(header(node.kind(), node.entries().size()));
      return;
    case NodeKind::null:
    case NodeKind::bad:
      break;
  }
  hasher.write_word(header(node.kind(), 0));
}

// Equal apart from their children: the same kind and value or length.
bool same_shape(const Node& a, const Node& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case NodeKind::text:
    case NodeKind::real:
      return a.text() == b.text();
    case NodeKind::integer:
      return a.integer() == b.integer();
    case NodeKind::boolean:
      return a.boolean() == b.boolean();
    case NodeKind::sequence:
      return a.elements().size() == b.elements().size();
    case NodeKind::mapping:
      return a.entries().size() == b.entries().size();
    case NodeKind::null:
    case NodeKind::bad:
      break;
  }
  return true;
}

bool is_collection(const Node& node) {
  return node.kind() == NodeKind::sequence || node.kind() == NodeKind::mapping;
}

}  // namespace

Node Node::make_mapping(Arena& arena, std::span<const MappingEntry> entries) {
  const std::size_t count = entries.size();
  const std::size_t capacity = index_capacity(count);
  static_assert(sizeof(MappingEntry) % sizeof(std::uint64_t) == 0);
  // The entries and their index share one block: the index starts where
  // the entries end, so the node needs no room for a second pointer.
  auto* block = arena.allocate_array<std::uint64_t>(
      count * (sizeof(MappingEntry) / sizeof(std::uint64_t)) + capacity);
  auto* stored = reinterpret_cast<MappingEntry*>(block);
  std::uninitialized_copy(entries.begin(), entries.end(), stored);
  if (capacity > 0) {
    std::uint64_t* slots = block + count * (sizeof(MappingEntry) / 8);
    std::fill(slots, slots + capacity, std::uint64_t{0});
    for (std::size_t position = 0; position < count; ++position) {
      const std::uint64_t hash = hash_node(stored[position].key);
      std::size_t slot = hash & (capacity - 1);
      while (slots[slot] != 0) slot = (slot + 1) & (capacity - 1);
      slots[slot] = make_slot(hash, position);
    }
  }
  return Node(NodeKind::mapping, stored, count);
}

const Node& Node::lookup_key(std::string_view key) const {
  if (kind_ != NodeKind::mapping) return shared_bad_value;
  const std::span<const MappingEntry> all = entries();
  const auto answers = [key](const Node& candidate) {
    return candidate.kind() == NodeKind::text && candidate.text() == key;
  };
  const std::size_t capacity = index_capacity(all.size());
  if (capacity == 0) {
    for (const MappingEntry& entry : all) {
      if (answers(entry.key)) return entry.value;
    }
    return shared_bad_value;
  }
  const auto* slots =
      reinterpret_cast<const std::uint64_t*>(all.data() + all.size());
  const std::uint64_t hash = hash_text_key(key);
  for (std::size_t slot = hash & (capacity - 1);;
       slot = (slot + 1) & (capacity - 1)) {
    const std::uint64_t held = slots[slot];
    if (held == 0) return shared_bad_value;
    if ((held ^ hash) >> 32 != 0) continue;
    const MappingEntry& entry = all[(held & 0xffffffffu) - 1];
    if (answers(entry.key)) return entry.value;
  }
}

bool operator==(const Node& a, const Node& b) {
  if (!same_shape(a, b)) return false;
  if (!is_collection(a)) return true;
  // Keys may nest as deep as the reader allows, so the walk keeps its own
  // stack instead of recursing.
  std::vector<std::pair<const Node*, const Node*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (!same_shape(*x, *y)) return false;
    if (x->kind() == NodeKind::sequence) {
      const auto xs = x->elements();
      const auto ys = y->elements();
      for (std::size_t i = 0; i < xs.size(); ++i) {
        pending.emplace_back(&xs[i], &ys[i]);
      }
    } else if (x->kind() == NodeKind::mapping) {
      const auto xs = x->entries();
      const auto ys = y->entries();
      for (std::size_t i = 0; i < xs.size(); ++i) {
        pending.emplace_back(&xs[i].key, &ys[i].key);
        pending.emplace_back(&xs[i].value, &ys[i].value);
      }
    }
  }
  return true;
}

std::optional<Node> copy_tree(Arena& arena, const Node& original,
                              std::uint64_t& allowance) {
  if (allowance == 0) return std::nullopt;
  --allowance;
  Node root = original;
  // Each node popped here is already a copy whose array still points at
  // the original's; it gets an array of its own, and its collection
  // children wait their turn, so depth costs heap, not stack.
  std::vector<Node*> pending;
  if (is_collection(root)) pending.push_back(&root);
  while (!pending.empty()) {
    Node& node = *pending.back();
    pending.pop_back();
    const std::size_t count = node.size_;
    if (node.kind_ == NodeKind::sequence) {
      if (count > allowance) return std::nullopt;
      allowance -= count;
      Node* copy = arena.allocate_array<Node>(count);
      std::uninitialized_copy_n(static_cast<const Node*>(node.data_), count,
                                copy);
      node.data_ = copy;
      for (std::size_t i = 0; i < count; ++i) {
        if (is_collection(copy[i])) pending.push_back(&copy[i]);
      }
      continue;
    }
    if (count > allowance / 2) return std::nullopt;
    allowance -= count * 2;
    // The index holds positions and key hashes only, so it is copied as is.
    const std::size_t words =
        count * (sizeof(MappingEntry) / sizeof(std::uint64_t)) +
        index_capacity(count);
    auto* block = arena.allocate_array<std::uint64_t>(words);
    if (words > 0) {
      std::memcpy(block, node.data_, words * sizeof(std::uint64_t));
    }
    auto* copy = reinterpret_cast<MappingEntry*>(block);
    node.data_ = copy;
    for (std::size_t i = 0; i < count; ++i) {
      if (is_collection(copy[i].key)) pending.push_back(&copy[i].key);
      if (is_collection(copy[i].value)) pending.push_back(&copy[i].value);
    }
  }
  return root;
}

std::uint64_t count_nodes(const Node& node) {
  std::uint64_t count = 0;
  std::vector<const Node*> pending{&node};
  while (!pending.empty()) {
    const Node& next = *pending.back();
    pending.pop_back();
    ++count;
    for (const Node& element : next.elements()) pending.push_back(&element);
    for (const MappingEntry& entry : next.entries()) {
      pending.push_back(&entry.key);
      pending.push_back(&entry.value);
    }
  }
  return count;
}

const Node& bad_value() {
  return shared_bad_value;
}

std::uint64_t hash_text_key(std::string_view bytes) {
  base::SipHasher13 hasher(base::run_hash_key());
  hasher.write_word(header(NodeKind::text, bytes.size()));
  hasher.write_padded(bytes);
  return hasher.finish();
}

std::uint64_t hash_node(const Node& node) {
  base::SipHasher13 hasher(base::run_hash_key());
  feed(hasher, node);
  if (!is_collection(node)) return hasher.finish();
  // The tree is fed in pre-order, each node with its kind and length, so
  // that equal trees feed alike and no recursion follows the nesting.
  std::vector<const Node*> pending;
  const auto push_children = [&pending](const Node& parent) {
    if (parent.kind() == NodeKind::sequence) {
      const auto children = parent.elements();
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        pending.push_back(&*it);
      }
    } else if (parent.kind() == NodeKind::mapping) {
      const auto children = parent.entries();
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        pending.push_back(&it->value);
        pending.push_back(&it->key);
      }
    }
  };
  push_children(node);
  while (!pending.empty()) {
    const Node* next = pending.back();
    pending.pop_back();
    feed(hasher, *next);
    push_children(*next);
  }
  return hasher.finish();
}

}  // namespace qelt::document
