// Equality of two texts with no call for the short ones: keys and path
// segments are mostly a few bytes, where a call to memcmp costs more than
// the comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qelt::reader {
namespace same_text_detail {

template <class Word>
[[nodiscard]] inline Word load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first and the last sizeof(Word) bytes, which overlap when the texts
// are shorter than two words: together they cover every byte.
template <class Word>
[[nodiscard]] inline bool same_ends(const char* a, const char* b,
                                    std::size_t size) {
  const std::size_t last = size - sizeof(Word);
  return load<Word>(a) == load<Word>(b) &&
         load<Word>(a + last) == load<Word>(b + last);
}

}  // namespace same_text_detail

[[nodiscard]] inline bool same_text(std::string_view a, std::string_view b) {
  using namespace same_text_detail;
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size >= 8) {
    if (size <= 16) return same_ends<std::uint64_t>(a.data(), b.data(), size);
    return std::memcmp(a.data(), b.data(), size) == 0;
  }
  if (size >= 4) return same_ends<std::uint32_t>(a.data(), b.data(), size);
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace qelt::reader
