#include "reader/anchors.h"

#include <cstddef>

#include "base/keyed_hash.h"

namespace qelt::reader {

std::size_t AnchorNames::slot_of(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  // Keyed per run, as the mapping index is: which names share a slot
  // cannot be worked out from the input.
  std::size_t slot =
      static_cast<std::size_t>(base::siphash13(base::run_hash_key(), name)) &
      mask;
  while (!slots_[slot].empty() && slots_[slot] != name) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void AnchorNames::add(std::string_view name) {
  if ((used_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t slot = slot_of(name);
  if (slots_[slot].empty()) {
    slots_[slot] = name;
    used_.push_back(slot);
  }
}

bool AnchorNames::contains(std::string_view name) const {
  if (used_.empty()) return false;
  return !slots_[slot_of(name)].empty();
}

void AnchorNames::clear() {
  for (const std::size_t slot : used_) slots_[slot] = {};
  used_.clear();
}

void AnchorNames::grow() {
  std::vector<std::string_view> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, {});
  used_.clear();
  for (const std::string_view name : old) {
    if (name.empty()) continue;
    const std::size_t slot = slot_of(name);
    slots_[slot] = name;
    used_.push_back(slot);
  }
}

}  // namespace qelt::reader
