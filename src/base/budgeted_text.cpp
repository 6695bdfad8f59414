#include "base/budgeted_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace qelt::base {
namespace {

// Blocks start small, for the one short document of most runs, and double
// up to a size at which the count of blocks no longer matters.
constexpr std::size_t first_block_bytes = std::size_t{4} << 10;
constexpr std::size_t largest_block_bytes = std::size_t{1} << 20;
// How far a block's size runs ahead of what it holds.
constexpr std::size_t room_step_bytes = std::size_t{4} << 10;

}  // namespace

bool BudgetedText::append_beyond_room(std::string_view piece) {
  if (piece.size() > budget_ - size()) return false;
  // The piece fits the budget but not the room, so the room ends where the
  // last block's size does: the piece fills it and goes on in a wider one.
  while (true) {
    const std::size_t taken =
        std::min(piece.size(), static_cast<std::size_t>(room_end() - room()));
    if (taken != 0) std::memcpy(room(), piece.data(), taken);
    set_room(room() + taken, room_end());
    piece.remove_prefix(taken);
    if (piece.empty()) return true;
    widen_room();
  }
}

void BudgetedText::widen_room() {
  if (!blocks_.empty() && blocks_.back().size() < last_length_) {
    const std::size_t used = in_last_block();
    std::string& last = blocks_.back();
    // Within the reserved length: the block's bytes stay where they are.
    last.resize(std::min(last.size() + room_step_bytes, last_length_));
    open_room_at(used);
    return;
  }
  std::size_t length = first_block_bytes;
  if (!blocks_.empty()) {
    length = std::min(last_length_ * 2, largest_block_bytes);
    std::string& last = blocks_.back();
    last.resize(in_last_block());
    held_before_last_ += last.size();
  }
  std::string& block = blocks_.emplace_back();
  block.reserve(length);
  block.resize(std::min(room_step_bytes, length));
  last_length_ = length;
  open_room_at(0);
}

void BudgetedText::open_room_at(std::size_t used) {
  std::string& last = blocks_.back();
  const std::uint64_t left = budget_ - held_before_last_ - used;
  const std::size_t room = static_cast<std::size_t>(
      std::min<std::uint64_t>(last.size() - used, left));
  set_room(last.data() + used, last.data() + used + room);
}

std::vector<std::string> BudgetedText::take_blocks() && {
  if (!blocks_.empty()) blocks_.back().resize(in_last_block());
  held_before_last_ = size();
  set_room(nullptr, nullptr);
  return std::move(blocks_);
}

}  // namespace qelt::base
