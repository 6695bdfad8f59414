#include "reader/anchors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/keyed_hash.h"

namespace qelt::reader {
namespace {

// Keyed per run, as the mapping index is: which names share a slot cannot
// be worked out from the input.
std::uint64_t hash_name(std::string_view name) {
  return base::siphash13(base::run_hash_key(), name);
}

}  // namespace

std::size_t AnchorNames::add(std::string_view name) {
  // Most anchors are never named by an alias: a name is hashed only once
  // an alias asks for any.
  names_.push_back(name);
  return names_.size() - 1;
}

std::optional<std::size_t> AnchorNames::latest(std::string_view name) {
  if (names_.empty()) return std::nullopt;
  index_pending();
  const std::uint64_t hash = hash_name(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;;
       at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.occurrence == unused) return std::nullopt;
    if (slot.hash == hash && names_[slot.occurrence] == name) {
      return slot.occurrence;
    }
  }
}

void AnchorNames::forget_all() {
  names_.clear();
  indexed_ = 0;
  if (distinct_ == 0) return;
  // A table that a large document left behind is given back rather than
  // wiped, so that the small documents after it cost no more than theirs.
  if (slots_.size() <= 4 * distinct_ + 128) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
  } else {
    slots_ = {};
  }
  distinct_ = 0;
}

void AnchorNames::index_pending() {
  // In batches whose home slots are all fetched before the first is
  // probed, so that the cache misses of a large table overlap.
  // Room for every pending name at once, as if all were new: growing
  // step by step would move the slots again at each step.
  reserve(distinct_ + (names_.size() - indexed_));
  const std::size_t mask = slots_.size() - 1;
  constexpr std::size_t batch = 32;
  std::uint64_t hashes[batch];
  while (indexed_ < names_.size()) {
    const std::size_t count = std::min(batch, names_.size() - indexed_);
    for (std::size_t i = 0; i < count; ++i) {
      hashes[i] = hash_name(names_[indexed_ + i]);
      __builtin_prefetch(&slots_[static_cast<std::size_t>(hashes[i]) & mask]);
    }
    for (std::size_t i = 0; i < count; ++i) index(indexed_ + i, hashes[i]);
    indexed_ += count;
  }
}

void AnchorNames::index(std::size_t occurrence, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  const std::string_view name = names_[occurrence];
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;;
       at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.occurrence == unused) {
      slot = Slot{hash, occurrence};
      ++distinct_;
      return;
    }
    if (slot.hash == hash && names_[slot.occurrence] == name) {
      slot.occurrence = occurrence;  // the latest occurrence answers
      return;
    }
  }
}

void AnchorNames::reserve(std::size_t needed) {
  std::size_t size = slots_.empty() ? 16 : slots_.size();
  while (size < 2 * needed) size *= 2;
  if (size == slots_.size()) return;
  std::vector<Slot> old(size);
  old.swap(slots_);
  const std::size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (slot.occurrence == unused) continue;
    std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
    while (slots_[at].occurrence != unused) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace qelt::reader
