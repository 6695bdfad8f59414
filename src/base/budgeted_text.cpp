#include "base/budgeted_text.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace qelt::base {
namespace {

// Blocks start small, for the one short document of most runs, and double
// up to a size at which the count of blocks no longer matters.
constexpr std::size_t first_block_bytes = std::size_t{4} << 10;
constexpr std::size_t largest_block_bytes = std::size_t{1} << 20;

}  // namespace

void BudgetedText::append_in_new_blocks(std::string_view piece) {
  while (!piece.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      const std::size_t size =
          blocks_.empty()
              ? first_block_bytes
              : std::min(blocks_.back().capacity() * 2, largest_block_bytes);
      blocks_.emplace_back().reserve(size);
    }
    std::string& block = blocks_.back();
    const std::size_t taken =
        std::min(piece.size(), block.capacity() - block.size());
    block.append(piece.substr(0, taken));
    piece.remove_prefix(taken);
  }
}

}  // namespace qelt::base
