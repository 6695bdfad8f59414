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

}  // namespace

bool BudgetedText::append_beyond_room(std::string_view piece) {
  if (piece.size() > budget_ - size()) return false;
  // The piece fits the budget but not the room, so the room ends where its
  // block does: the piece fills it and goes on in new blocks.
  while (true) {
    const std::size_t taken =
        std::min(piece.size(), static_cast<std::size_t>(room_end() - room()));
    if (taken != 0) std::memcpy(room(), piece.data(), taken);
    set_room(room() + taken, room_end());
    piece.remove_prefix(taken);
    if (piece.empty()) return true;
    open_block();
  }
}

void BudgetedText::open_block() {
  std::size_t length = first_block_bytes;
  if (!blocks_.empty()) {
    std::string& last = blocks_.back();
    length = std::min(last.size() * 2, largest_block_bytes);
    last.resize(in_last_block());
    held_before_last_ += last.size();
  }
  std::string& block = blocks_.emplace_back(length, '\0');
  const std::uint64_t left = budget_ - held_before_last_;
  set_room(block.data(),
           block.data() +
               static_cast<std::size_t>(std::min<std::uint64_t>(length, left)));
}

std::vector<std::string> BudgetedText::take_blocks() && {
  if (!blocks_.empty()) blocks_.back().resize(in_last_block());
  held_before_last_ = size();
  set_room(nullptr, nullptr);
  return std::move(blocks_);
}

}  // namespace qelt::base
