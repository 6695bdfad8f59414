// What the scans that take 64, 16 or 8 bytes at a time share: the reader's
// (reader/chars.h), the UTF-8 check's and the pump's boundary search. The
// switch that turns them off, so that the tests hold the byte-at-a-time
// loops to the same inputs in the same build, and the few operations on 16
// bytes that SSE2 and NEON both have.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QELT_BYTES16 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define QELT_BYTES16 1
#endif

namespace qelt::base {

/// Whether the scans take 16 or 8 bytes at a time where they can (on), or
/// go byte at a time (off: only for the tests that compare the two).
enum class WideScans : std::uint8_t { on, off };

namespace wide_scan_detail {
// The fewest bytes left at which a scan takes a block: the block's size,
// or, with the scans off, more than any input holds. A scan tests this
// once, on entering its loop of blocks (a compare with a value in memory,
// as cheap as one with a constant), and the loop goes on while a block is
// left.
// They change only while nothing scans, but a detached pump that has
// handed over its last piece may still be on its way out when a test sets
// them: relaxed atomics, which load as plain variables do.
inline std::atomic<std::ptrdiff_t> floor_16{16};
inline std::atomic<std::ptrdiff_t> floor_8{8};
}  // namespace wide_scan_detail

/// Sets the switch; only while no other thread scans.
inline void set_wide_scans(WideScans state) {
  constexpr std::ptrdiff_t never = std::numeric_limits<std::ptrdiff_t>::max();
  const bool on = state == WideScans::on;
  wide_scan_detail::floor_16.store(on ? 16 : never, std::memory_order_relaxed);
  wide_scan_detail::floor_8.store(on ? 8 : never, std::memory_order_relaxed);
}

[[nodiscard]] inline WideScans wide_scans() {
  return wide_scan_detail::floor_8.load(std::memory_order_relaxed) == 8
             ? WideScans::on
             : WideScans::off;
}

/// A scan takes 16 bytes at once while at least this many are left.
[[nodiscard]] inline std::ptrdiff_t wide_floor_16() {
  return wide_scan_detail::floor_16.load(std::memory_order_relaxed);
}

/// A scan takes 8 bytes at once while at least this many are left.
[[nodiscard]] inline std::ptrdiff_t wide_floor_8() {
  return wide_scan_detail::floor_8.load(std::memory_order_relaxed);
}

#if defined(QELT_BYTES16)
// 16 bytes and the masks made of them. A mask marks a byte by its top bit
// at least (SSE2's compares set all eight, its saturating adds only the
// top one); first_marked reads no more than that.
#if defined(__SSE2__)
using Bytes16 = __m128i;

[[nodiscard]] inline Bytes16 load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[nodiscard]] inline Bytes16 splat16(char c) {
  return _mm_set1_epi8(c);
}
[[nodiscard]] inline Bytes16 equal16(Bytes16 a, Bytes16 b) {
  return _mm_cmpeq_epi8(a, b);
}
[[nodiscard]] inline Bytes16 either16(Bytes16 a, Bytes16 b) {
  return _mm_or_si128(a, b);
}
[[nodiscard]] inline Bytes16 both16(Bytes16 a, Bytes16 b) {
  return _mm_and_si128(a, b);
}
/// The bytes of a no greater than c, unsigned.
[[nodiscard]] inline Bytes16 at_most16(Bytes16 a, char c) {
  return _mm_cmpeq_epi8(_mm_min_epu8(a, _mm_set1_epi8(c)), a);
}
/// The bytes of a no less than c (above 0), unsigned: adding 0x80 - c with
/// saturation sets the top bit of those and of no other.
[[nodiscard]] inline Bytes16 at_least16(Bytes16 a, char c) {
  return _mm_adds_epu8(
      a,
      _mm_set1_epi8(static_cast<char>(0x80 - static_cast<unsigned char>(c))));
}
/// The index of the first marked byte, or -1.
[[nodiscard]] inline int first_marked16(Bytes16 mask) {
  const auto bits = static_cast<unsigned>(_mm_movemask_epi8(mask));
  return bits == 0 ? -1 : __builtin_ctz(bits);
}
#else
using Bytes16 = uint8x16_t;

[[nodiscard]] inline Bytes16 load16(const char* p) {
  return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
}
[[nodiscard]] inline Bytes16 splat16(char c) {
  return vdupq_n_u8(static_cast<std::uint8_t>(c));
}
[[nodiscard]] inline Bytes16 equal16(Bytes16 a, Bytes16 b) {
  return vceqq_u8(a, b);
}
[[nodiscard]] inline Bytes16 either16(Bytes16 a, Bytes16 b) {
  return vorrq_u8(a, b);
}
[[nodiscard]] inline Bytes16 both16(Bytes16 a, Bytes16 b) {
  return vandq_u8(a, b);
}
[[nodiscard]] inline Bytes16 at_most16(Bytes16 a, char c) {
  return vcleq_u8(a, splat16(c));
}
[[nodiscard]] inline Bytes16 at_least16(Bytes16 a, char c) {
  return vcgeq_u8(a, splat16(c));
}
/// The index of the first marked byte, or -1. Every mask here is whole
/// bytes (NEON's compares set all eight bits), so narrowing each 16-bit
/// lane by 4 leaves a nibble a byte in 64 bits.
[[nodiscard]] inline int first_marked16(Bytes16 mask) {
  const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(mask), 4);
  const std::uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
  return bits == 0 ? -1 : __builtin_ctzll(bits) / 4;
}
#endif
#endif

/// A scan takes 64 bytes at once, as four of 16, while at least this many
/// are left: with the scans off, as with the floors above, never.
[[nodiscard]] inline std::ptrdiff_t wide_floor_64() {
  return wide_scan_detail::floor_16.load(std::memory_order_relaxed) == 16
             ? 64
             : std::numeric_limits<std::ptrdiff_t>::max();
}

#if defined(QELT_BYTES16)
// For a block of four masks (or of bytes) OR'ed into one: whether a byte
// of it has its top bit set, a mark or a byte from 0x80 up. One test for
// the four, and first_marked16 on each once it says yes.
#if defined(__SSE2__)
[[nodiscard]] inline bool any_marked16(Bytes16 mask) {
  return _mm_movemask_epi8(mask) != 0;
}
#else
[[nodiscard]] inline bool any_marked16(Bytes16 mask) {
  return vmaxvq_u8(mask) >= 0x80;
}
#endif
#endif

#if defined(QELT_BYTES16)
// Tests that mark by a zero byte rather than by a set one: a zero of
// excess16 or of apart16 is a byte that passes, and a zero of their
// either16 one that passes both, found for a block by least16.
#if defined(__SSE2__)
/// How far each byte of a is above c, unsigned; 0 where a <= c.
[[nodiscard]] inline Bytes16 excess16(Bytes16 a, char c) {
  return _mm_subs_epu8(a, _mm_set1_epi8(c));
}
/// The bits in which a and b differ; 0 where they are equal.
[[nodiscard]] inline Bytes16 apart16(Bytes16 a, Bytes16 b) {
  return _mm_xor_si128(a, b);
}
/// The lesser of each two bytes, unsigned.
[[nodiscard]] inline Bytes16 least16(Bytes16 a, Bytes16 b) {
  return _mm_min_epu8(a, b);
}
#else
[[nodiscard]] inline Bytes16 excess16(Bytes16 a, char c) {
  return vqsubq_u8(a, splat16(c));
}
[[nodiscard]] inline Bytes16 apart16(Bytes16 a, Bytes16 b) {
  return veorq_u8(a, b);
}
[[nodiscard]] inline Bytes16 least16(Bytes16 a, Bytes16 b) {
  return vminq_u8(a, b);
}
#endif
#endif

#if defined(QELT_BYTES16)
// For tests that join the marks of neighbouring bytes by shifts: a range
// of bytes, and a mask's marks as the low 16 bits of a number, byte i as
// bit i (read as first_marked16 reads them).
#if defined(__SSE2__)
/// The bytes of a from low to high, unsigned.
[[nodiscard]] inline Bytes16 within16(Bytes16 a, char low, char high) {
  return _mm_cmpeq_epi8(
      _mm_min_epu8(_mm_max_epu8(a, _mm_set1_epi8(low)), _mm_set1_epi8(high)),
      a);
}
[[nodiscard]] inline unsigned marks16(Bytes16 mask) {
  return static_cast<unsigned>(_mm_movemask_epi8(mask));
}
#else
[[nodiscard]] inline Bytes16 within16(Bytes16 a, char low, char high) {
  return vandq_u8(vcgeq_u8(a, splat16(low)), vcleq_u8(a, splat16(high)));
}
/// Whole-byte masks only, as NEON's compares make.
[[nodiscard]] inline unsigned marks16(Bytes16 mask) {
  static constexpr std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                               1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vandq_u8(mask, vld1q_u8(weights));
  return vaddv_u8(vget_low_u8(bits)) |
         static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8;
}
#endif
#endif

#if defined(QELT_BYTES16)
/// The bytes of a no greater than c or no less than DEL, unsigned; c below
/// 0x7e. SSE2 adds 1, which takes DEL and above round to the signed bytes
/// no greater than 0, and compares as signed.
[[nodiscard]] inline Bytes16 at_most_or_del16(Bytes16 a, char c) {
#if defined(__SSE2__)
  return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(c + 2)),
                        _mm_add_epi8(a, _mm_set1_epi8(1)));
#else
  return vorrq_u8(vcleq_u8(a, splat16(c)), vcgeq_u8(a, splat16(0x7f)));
#endif
}
#endif

#if defined(QELT_BYTES16)
/// The bytes of a below low or above high, unsigned; high - low below
/// 0x80. SSE2 moves the range to 0 up to high - low and adds with
/// saturation what sets the top bit of every byte past it (two operations,
/// each on a constant: at_most_or_del16 is the range from c + 1 to 0x7e).
[[nodiscard]] inline Bytes16 outside16(Bytes16 a, char low, char high) {
  const auto width = static_cast<char>(high - low);
#if defined(__SSE2__)
  return _mm_adds_epu8(_mm_sub_epi8(a, _mm_set1_epi8(low)),
                       _mm_set1_epi8(static_cast<char>(0x7f - width)));
#else
  return vcgtq_u8(vsubq_u8(a, splat16(low)), splat16(width));
#endif
}
#endif

}  // namespace qelt::base
