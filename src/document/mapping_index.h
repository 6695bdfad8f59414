// The hash index of a mapping while the loader reads it: finds a key among
// thousands without a scan and lets a repeated key move to the end, leaving
// a gap that compact() closes when the mapping ends. Owned by the loader's
// open-collection frame; borrows the entries it is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/node.h"

namespace qelt::document {

class OpenMappingIndex {
 public:
  /// Mappings up to this many entries are searched by a scan instead.
  static constexpr std::size_t scan_limit = 8;

  /// Indexes entries, which sit at positions 0, 1, ... in order.
  explicit OpenMappingIndex(std::span<const MappingEntry> entries);

  struct Found {
    std::uint64_t hash = 0;               // of the key looked for
    std::optional<std::size_t> position;  // of the entry with an equal key
    std::size_t slot = 0;
  };

  /// Looks for an entry whose key equals key; entries is every position
  /// so far, gaps included.
  [[nodiscard]] Found find(const Node& key,
                           std::span<const MappingEntry> entries) const;

  /// Records that the next position holds a new key with this hash.
  void add(std::uint64_t hash);

  /// Records that found's entry moved to the next position; its old place
  /// becomes a gap.
  void move_to_end(const Found& found);

  /// Moves the entries that are no gap to the front, in order; gives their
  /// number.
  [[nodiscard]] std::size_t compact(std::span<MappingEntry> entries) const;

 private:
  void insert_slot(std::size_t position);
  void grow();

  std::vector<std::uint64_t> slots_;   // a position plus one; 0 is empty
  std::vector<std::uint64_t> hashes_;  // each position's key hash
  std::vector<bool> gap_;              // each position: left by a move
};

}  // namespace qelt::document
