// A bump allocator for nodes and their arrays: everything is freed at once
// when the arena ends, or back to a mark when a document is dropped. Owned
// by a DocumentList; nothing placed in it has a destructor run.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qelt::document {

class Arena {
 public:
  /// A point to rewind to: everything allocated after it is given back.
  struct Mark {
    std::size_t chunk = 0;
    std::size_t used = 0;
  };

  Arena() = default;
  Arena(Arena&&) noexcept = default;
  Arena& operator=(Arena&&) noexcept = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() = default;

  /// Room for count values of a trivially destructible T, uninitialised.
  template <class T>
  [[nodiscard]] T* allocate_array(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count > max_bytes / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_bytes(count * sizeof(T), alignof(T)));
  }

  /// Room for bytes at a power-of-two alignment, uninitialised.
  [[nodiscard]] void* allocate_bytes(std::size_t bytes, std::size_t align);

  /// A copy of bytes that lives as long as the arena.
  [[nodiscard]] std::string_view copy_text(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* copy = allocate_array<char>(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return {copy, bytes.size()};
  }

  /// Inline, as is a rewind within the current chunk: every document
  /// marks and rewinds.
  [[nodiscard]] Mark mark() const { return Mark{current_, used_}; }
  void rewind(Mark mark) {
    if (mark.chunk == current_) {
      used_ = mark.used;
      return;
    }
    rewind_chunks(mark);
  }

 private:
  static constexpr std::size_t chunk_bytes = std::size_t{64} << 10;
  static constexpr std::size_t max_bytes = std::size_t{1} << 60;

  struct Chunk {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;
  };

  [[nodiscard]] void* allocate_slow(std::size_t bytes, std::size_t align);
  void rewind_chunks(Mark mark);

  std::vector<Chunk> chunks_;
  std::size_t current_ = 0;  // index of the chunk being filled
  std::size_t used_ = 0;     // bytes used in it
};

inline void* Arena::allocate_bytes(std::size_t bytes, std::size_t align) {
  if (current_ < chunks_.size()) {
    const std::size_t start = (used_ + align - 1) & ~(align - 1);
    if (start <= chunks_[current_].size &&
        bytes <= chunks_[current_].size - start) {
      used_ = start + bytes;
      return chunks_[current_].bytes.get() + start;
    }
  }
  return allocate_slow(bytes, align);
}

}  // namespace qelt::document
