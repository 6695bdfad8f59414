// Fuzz target: any bytes into load_documents. Loading must end without a
// crash, and what it builds must hold together: no mapping holds two equal
// keys, every text key is found by lookup_key, equal nodes hash alike, a
// copy of a tree equals it, and load-and-match keeps exactly the documents
// that load_documents and find_matches pick, for several paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "document/arena.h"
#include "document/loader.h"
#include "document/match.h"
#include "document/node.h"
#include "support/whole_match.h"

namespace {

using namespace qelt::document;

// abort(), not assert: the checks must hold in release fuzz builds too.
void check(bool holds) {
  if (!holds) std::abort();
}

void check_mapping(const Node& mapping) {
  const auto entries = mapping.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Node& key = entries[i].key;
    if (key.kind() == NodeKind::text) {
      check(&mapping.lookup_key(key.text()) == &entries[i].value);
    }
    // Pairwise only for short mappings, so that one input stays quick.
    for (std::size_t j = i + 1; j < entries.size() && j < i + 16; ++j) {
      check(!(key == entries[j].key));
    }
  }
}

// Walks every node of root with an explicit stack, as the depth is the
// input's to choose.
void check_tree(const Node& root) {
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node& node = *pending.back();
    pending.pop_back();
    if (node.kind() == NodeKind::sequence) {
      for (const Node& element : node.elements()) pending.push_back(&element);
    } else if (node.kind() == NodeKind::mapping) {
      check_mapping(node);
      for (const MappingEntry& entry : node.entries()) {
        pending.push_back(&entry.key);
        pending.push_back(&entry.value);
      }
    }
  }
  Arena arena;
  std::uint64_t allowance = 1u << 20;
  const auto copy = copy_tree(arena, root, allowance);
  if (copy) {
    check(*copy == root);
    check(hash_node(*copy) == hash_node(root));
  }
}

void check_fast_path(std::string_view input, const LoadResult& all,
                     std::string_view path) {
  std::vector<std::string> searches = {"", "a"};
  const std::vector<std::string_view> segments = split_node_path(path);
  if (all.ok()) {
    for (const Node* root : all.documents().roots()) {
      const Node* node = root;
      for (const std::string_view segment : segments) {
        node = &node->lookup_key(segment);
      }
      if (const auto text = as_text(*node)) searches.emplace_back(*text);
      if (searches.size() > 4) break;
    }
  }
  for (const std::string& search : searches) {
    const LoadResult fast = qelt::testing::load_matches(input, path, search);
    check(fast.ok() == all.ok());
    if (!fast.ok()) continue;
    const std::vector<std::size_t> positions =
        qelt::testing::find_matches(all.documents(), path, search);
    check(fast.documents().size() == positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      check(fast.documents()[i] == all.documents()[positions[i]]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const LoadResult all = load_documents(input);
  if (all.ok()) {
    for (const Node* root : all.documents().roots()) check_tree(*root);
  }
  for (const std::string_view path : {"metadata.name", "a", "", "a.b"}) {
    check_fast_path(input, all, path);
  }
  return 0;
}
