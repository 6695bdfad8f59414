// A contiguous buffer for input text: the pump reads standard input
// straight into one per piece of whole documents, and the search hands it
// back for the next piece once read. Owns its memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace qelt::base {

/// Address space is reserved as the text grows (doubling, from 1 MiB) and
/// backed by memory only where bytes are written; growing remaps the pages
/// in place or elsewhere, so the text is never copied and never held twice.
class InputBuffer {
 public:
  /// Zero bytes that follow the text once the buffer holds memory (data()
  /// not null), so a scanner may look ahead. Past them, a reused buffer may
  /// hold anything.
  static constexpr std::size_t padding = 64;

  /// Huge pages cost fewer faults on a large text, and 2 MiB of memory
  /// for even the smallest.
  enum class Pages { huge, small };

  InputBuffer() = default;
  explicit InputBuffer(Pages pages) : pages_(pages) {}
  InputBuffer(InputBuffer&& other) noexcept;
  InputBuffer& operator=(InputBuffer&& other) noexcept;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  ~InputBuffer();

  /// Makes room for at least `bytes` more after the text (the padding
  /// aside); false when address space or memory runs out, the buffer as it
  /// was.
  [[nodiscard]] bool make_room(std::size_t bytes);
  /// Where the next bytes go; room() of them may be written there.
  [[nodiscard]] char* end() { return data_ + size_; }
  [[nodiscard]] std::size_t room() const;
  /// Takes `bytes` just written at end() into the text; the padding after
  /// it is zeroed.
  void commit(std::size_t bytes);
  /// Keeps the first `bytes` of the text, and the memory; only the padding
  /// after them is zeroed.
  void truncate(std::size_t bytes);
  /// Adds a copy of text at the end; false when memory runs out.
  [[nodiscard]] bool append(std::string_view text);

  [[nodiscard]] const char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::string_view view() const { return {data_, size_}; }

 private:
  [[nodiscard]] bool remap(std::size_t capacity);
  void clear_padding();
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes mapped, padding included
  Pages pages_ = Pages::huge;
};

}  // namespace qelt::base
