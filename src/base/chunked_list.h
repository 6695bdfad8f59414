// A list that grows by chunks of a fixed size, so that growing never moves
// what it holds: a vector copies everything at each doubling and touches
// twice the memory it ends with, which for a million entries is most of
// their cost. Elements are assigned in place; T must be copyable and
// default-constructible. Used for the anchor occurrences of a document.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qelt::base {

template <class T>
class ChunkedList {
 public:
  void push_back(const T& value) {
    if (size_ == chunks_.size() * chunk_size) {
      chunks_.push_back(std::make_unique<T[]>(chunk_size));
    }
    chunks_[size_ / chunk_size][size_ % chunk_size] = value;
    ++size_;
  }
  [[nodiscard]] T& operator[](std::size_t i) {
    return chunks_[i / chunk_size][i % chunk_size];
  }
  [[nodiscard]] const T& operator[](std::size_t i) const {
    return chunks_[i / chunk_size][i % chunk_size];
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  /// Empties the list, keeping one chunk for the next use.
  void clear() {
    if (chunks_.size() > 1) chunks_.resize(1);
    size_ = 0;
  }

 private:
  static constexpr std::size_t chunk_size = 4096;

  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace qelt::base
