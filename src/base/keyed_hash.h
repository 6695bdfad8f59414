// A keyed hash for the tables that input fills (mapping indexes, anchor
// names): SipHash-1-3 under a key drawn once per run from the system's
// random source, so that which slot a key takes cannot be worked out from
// the input. Stateless apart from the run's key; any thread may use it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qelt::base {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

/// The run's key: 16 bytes from getrandom, drawn on first use.
[[nodiscard]] const HashKey& run_hash_key();

/// SipHash-1-3 fed whole 64-bit words: what it gives is SipHash-1-3 of the
/// little-endian bytes of those words.
class SipHasher13 {
 public:
  explicit SipHasher13(const HashKey& key)
      : v0_(key.k0 ^ 0x736f6d6570736575u),
        v1_(key.k1 ^ 0x646f72616e646f6du),
        v2_(key.k0 ^ 0x6c7967656e657261u),
        v3_(key.k1 ^ 0x7465646279746573u) {}

  void write_word(std::uint64_t word) {
    v3_ ^= word;
    round();
    v0_ ^= word;
    ++words_;
  }

  /// bytes as whole words, the last one filled up with zero bytes.
  void write_padded(std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; left -= 8, next += 8) write_word(load_word(next, 8));
    if (left > 0) write_word(load_word(next, left));
  }

  [[nodiscard]] std::uint64_t finish() const { return finish(0, words_ * 8); }

  /// Closes a message of length bytes whose last length % 8 bytes, not
  /// written as a word, are tail.
  [[nodiscard]] std::uint64_t finish(std::uint64_t tail,
                                     std::uint64_t length) const {
    SipHasher13 last = *this;
    const std::uint64_t closing = tail | (length << 56);
    last.v3_ ^= closing;
    last.round();
    last.v0_ ^= closing;
    last.v2_ ^= 0xff;
    last.round();
    last.round();
    last.round();
    return last.v0_ ^ last.v1_ ^ last.v2_ ^ last.v3_;
  }

  /// Up to 8 bytes as a little-endian word, the rest zero.
  [[nodiscard]] static std::uint64_t load_word(const char* bytes,
                                               std::size_t count) {
    std::uint64_t word = 0;
    if (count == 0) return word;
    std::memcpy(&word, bytes, count);
    if constexpr (std::endian::native == std::endian::big) {
      word = byte_swapped(word);
    }
    return word;
  }

 private:
  [[nodiscard]] static constexpr std::uint64_t byte_swapped(std::uint64_t w) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i)
      swapped = (swapped << 8) | ((w >> (8 * i)) & 0xff);
    return swapped;
  }

  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_;
  std::uint64_t v1_;
  std::uint64_t v2_;
  std::uint64_t v3_;
  std::uint64_t words_ = 0;
};

/// SipHash-1-3 of any bytes, as its authors define it.
[[nodiscard]] std::uint64_t siphash13(const HashKey& key,
                                      std::string_view bytes);

}  // namespace qelt::base
