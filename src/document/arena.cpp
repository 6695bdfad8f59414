#include "document/arena.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace qelt::document {

void Arena::rewind_chunks(Mark mark) {
  current_ = mark.chunk;
  used_ = mark.used;
  // One spare chunk is kept so that a stream of dropped documents reuses
  // the same memory instead of allocating afresh for each.
  if (chunks_.size() > current_ + 2) {
    chunks_.resize(current_ + 2);
  }
}

void* Arena::allocate_slow(std::size_t bytes, std::size_t align) {
  const std::size_t need = bytes + align;
  const std::size_t next = chunks_.empty() ? 0 : current_ + 1;
  if (next < chunks_.size() && chunks_[next].size < need) {
    chunks_.resize(next);
  }
  if (next >= chunks_.size()) {
    const std::size_t size = std::max(chunk_bytes, need);
    chunks_.push_back(
        Chunk{std::make_unique_for_overwrite<std::byte[]>(size), size});
  }
  current_ = next;
  used_ = 0;
  return allocate_bytes(bytes, align);
}

}  // namespace qelt::document
