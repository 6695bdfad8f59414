#include "reader/anchors.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace qelt::reader {
namespace {

// The table's slot comes from the name's hash stirred with a key that
// differs from run to run (where the program sits in memory, the clock),
// so that crowding one slot takes names whose hashes collide in full.
std::uint64_t stirred(std::uint64_t hash) {
  static const int anchor_of_key = 0;
  static const std::uint64_t key =
      static_cast<std::uint64_t>(
          reinterpret_cast<std::uintptr_t>(&anchor_of_key)) ^
      static_cast<std::uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t x = hash ^ key;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

std::size_t AnchorNames::slot_of(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot =
      static_cast<std::size_t>(stirred(std::hash<std::string_view>{}(name))) &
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
