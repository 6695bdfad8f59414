/*
 * Keeps an open-addressing hash table over entries that the caller stores, holding only hashes,
 * positions and gap marks. The caller hands a find() result to add() or move_to_end() and appends
 * the entry itself, so positions stay in step. compact() comes last, since it shifts entries
 * without updating the table.
 */
#include "document/mapping_index.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qelt::document {

OpenMappingIndex::OpenMappingIndex(std::span<const MappingEntry> entries) {
  slots_.assign(16, 0);
  for (const MappingEntry& entry : entries) add(hash_node(entry.key));
}

OpenMappingIndex::Found OpenMappingIndex::find(
    const Node& key, std::span<const MappingEntry> entries) const {
  Found found;
  found.hash = hash_node(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = found.hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    // At least half the slots stay empty, so every probe meets one and ends.
    if (held == 0) return found;
    const std::size_t position = held - 1;
    if (hashes_[position] == found.hash && entries[position].key == key) {
      found.position = position;
      found.slot = slot;
      return found;
    }
  }
}

void OpenMappingIndex::add(std::uint64_t hash) {
  hashes_.push_back(hash);
  gap_.push_back(false);
  // The new hash is already in hashes_, so grow() places it too: a ninth position turns 16 slots
  // into 32.
  if (hashes_.size() * 2 > slots_.size()) {
    grow();
  } else {
    insert_slot(hashes_.size() - 1);
  }
}

void OpenMappingIndex::move_to_end(const Found& found) {
  gap_[*found.position] = true;
  hashes_.push_back(found.hash);
  gap_.push_back(false);
  // Repointing the slot rather than clearing it keeps probe chains through it whole; growth since
  // find() would make found.slot stale.
  slots_[found.slot] = hashes_.size();
  // Gaps take no slot, but they count towards growing: the positions array
  // is what the probe cost follows.
  if (hashes_.size() * 2 > slots_.size()) grow();
}

std::size_t OpenMappingIndex::compact(std::span<MappingEntry> entries) const {
  std::size_t kept = 0;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    if (!gap_[position]) entries[kept++] = entries[position];
  }
  return kept;
}

void OpenMappingIndex::insert_slot(std::size_t position) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hashes_[position] & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = position + 1;
}

void OpenMappingIndex::grow() {
  slots_.assign(slots_.size() * 2, 0);
  for (std::size_t position = 0; position < hashes_.size(); ++position) {
    if (!gap_[position]) insert_slot(position);
  }
}

}  // namespace qelt::document
