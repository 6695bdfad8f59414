#include "base/input_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qelt::base {
namespace {

// The least reservation. Address space is reserved as the text needs it,
// doubling, so that a run under an address-space limit can afford as many
// buffers as it has pieces in flight; growing moves page tables, not text.
constexpr std::size_t least_capacity = std::size_t{1} << 20;

std::size_t round_to_pages(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

InputBuffer::InputBuffer(InputBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      pages_(other.pages_) {}

InputBuffer& InputBuffer::operator=(InputBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    pages_ = other.pages_;
  }
  return *this;
}

InputBuffer::~InputBuffer() {
  release();
}

void InputBuffer::release() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

std::size_t InputBuffer::room() const {
  return capacity_ == 0 ? 0 : capacity_ - padding - size_;
}

bool InputBuffer::make_room(std::size_t bytes) {
  if (room() >= bytes) return true;
  if (bytes > SIZE_MAX / 4 - padding - size_) return false;
  const std::size_t needed = round_to_pages(size_ + bytes + padding);
  const std::size_t wanted =
      round_to_pages(std::max({needed, capacity_ * 2, least_capacity}));
  return remap(wanted) || (wanted > needed && remap(needed));
}

bool InputBuffer::remap(std::size_t capacity) {
  void* region =
      data_ == nullptr
          ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
          : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (region == MAP_FAILED) return false;
  // Huge pages: a 2 MiB page fault instead of 512 small ones, which is most
  // of what reading a large stream costs. Advice only; refusal is fine.
  if (pages_ == Pages::huge) ::madvise(region, capacity, MADV_HUGEPAGE);
  data_ = static_cast<char*>(region);
  capacity_ = capacity;
  return true;
}

// A recycled buffer holds an earlier text past its end: only the padding
// after the new end is zeroed, never the rest, which would cost as much as
// a scan of the dropped text.
void InputBuffer::clear_padding() {
  std::memset(data_ + size_, 0, padding);
}

void InputBuffer::commit(std::size_t bytes) {
  assert(bytes <= room());
  size_ += bytes;
  clear_padding();
}

void InputBuffer::truncate(std::size_t bytes) {
  assert(bytes <= size_);
  if (data_ == nullptr) return;
  size_ = bytes;
  clear_padding();
}

bool InputBuffer::append(std::string_view text) {
  if (text.empty()) return true;
  if (!make_room(text.size())) return false;
  std::memcpy(end(), text.data(), text.size());
  commit(text.size());
  return true;
}

}  // namespace qelt::base
