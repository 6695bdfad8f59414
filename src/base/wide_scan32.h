// The 32-byte form of the wide scans, for amd64 CPUs with AVX2: the UTF-8
// check and the pump's boundary search take it where the CPU has it, as
// found once at run time, and base/wide_scan.h's 16 bytes elsewhere. The
// tests may hold a scan to the 16-byte form, to test both on one machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/wide_scan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QELT_BYTES32 1
// What a function of the 32-byte form is compiled for; it runs only where
// wide_floor_32 says so.
#define QELT_AVX2 __attribute__((target("avx2")))
#endif

namespace qelt::base {

/// The widest blocks the scans take: 32 bytes where the CPU has them, or
/// 16 (the form of every CPU without AVX2).
enum class WideWidth : std::uint8_t { bytes32, bytes16 };

namespace wide_scan32_detail {
// 1 where the 32-byte form runs, 0 where it does not, -1 until the first
// scan asks. Relaxed, as base/wide_scan.h's floors are: it changes only
// while nothing scans, and finding it twice finds the same.
inline std::atomic<std::int8_t> on{-1};

[[nodiscard]] inline bool cpu_has_avx2() {
#if defined(QELT_BYTES32)
  // Reads the CPU's features, and whether the system keeps the 32-byte
  // registers across a switch of threads.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}
}  // namespace wide_scan32_detail

/// The blocks a scan takes at most from now on; false (and nothing done)
/// when the CPU lacks width. Only while no other thread scans.
[[nodiscard]] inline bool set_wide_width(WideWidth width) {
  const bool wide = width == WideWidth::bytes32;
  if (wide && !wide_scan32_detail::cpu_has_avx2()) return false;
  wide_scan32_detail::on.store(wide ? 1 : 0, std::memory_order_relaxed);
  return true;
}

/// A scan takes 32 bytes at once while at least this many are left: never
/// on a CPU without AVX2, with the 16-byte form asked for, or with the
/// scans off (base::set_wide_scans).
[[nodiscard]] inline std::ptrdiff_t wide_floor_32() {
  std::int8_t on = wide_scan32_detail::on.load(std::memory_order_relaxed);
  if (on < 0) [[unlikely]] {
    on = wide_scan32_detail::cpu_has_avx2() ? 1 : 0;
    wide_scan32_detail::on.store(on, std::memory_order_relaxed);
  }
  return on == 1 && wide_floor_16() == 16
             ? 32
             : std::numeric_limits<std::ptrdiff_t>::max();
}

#if defined(QELT_BYTES32)
// 32 bytes and the masks made of them, as the 16-byte ones: a mask marks a
// byte by its top bit at least.
using Bytes32 = __m256i;

[[nodiscard]] QELT_AVX2 inline Bytes32 load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
[[nodiscard]] QELT_AVX2 inline Bytes32 splat32(char c) {
  return _mm256_set1_epi8(c);
}
[[nodiscard]] QELT_AVX2 inline Bytes32 either32(Bytes32 a, Bytes32 b) {
  return _mm256_or_si256(a, b);
}
[[nodiscard]] QELT_AVX2 inline Bytes32 equal32(Bytes32 a, Bytes32 b) {
  return _mm256_cmpeq_epi8(a, b);
}
/// The bits in which a and b differ; 0 where they are equal.
[[nodiscard]] QELT_AVX2 inline Bytes32 apart32(Bytes32 a, Bytes32 b) {
  return _mm256_xor_si256(a, b);
}
/// The lesser of each two bytes, unsigned.
[[nodiscard]] QELT_AVX2 inline Bytes32 least32(Bytes32 a, Bytes32 b) {
  return _mm256_min_epu8(a, b);
}
/// The bytes of a no less than c (above 0), unsigned, as at_least16.
[[nodiscard]] QELT_AVX2 inline Bytes32 at_least32(Bytes32 a, char c) {
  return _mm256_adds_epu8(a, _mm256_set1_epi8(static_cast<char>(
                                 0x80 - static_cast<unsigned char>(c))));
}
/// The bytes of a below low or above high, unsigned, as outside16; high -
/// low below 0x80.
[[nodiscard]] QELT_AVX2 inline Bytes32 outside32(Bytes32 a, char low,
                                                 char high) {
  const auto width = static_cast<char>(high - low);
  return _mm256_adds_epu8(_mm256_sub_epi8(a, _mm256_set1_epi8(low)),
                          _mm256_set1_epi8(static_cast<char>(0x7f - width)));
}
/// A mask's marks, byte i as bit i.
[[nodiscard]] QELT_AVX2 inline std::uint32_t marks32(Bytes32 mask) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
}
/// Whether a byte of a has its top bit set: one test, no mask taken out.
[[nodiscard]] QELT_AVX2 inline bool any_marked32(Bytes32 a) {
  return _mm256_testz_si256(a, _mm256_set1_epi8(static_cast<char>(0x80))) == 0;
}
/// Whether every byte of a has its top bit set.
[[nodiscard]] QELT_AVX2 inline bool all_marked32(Bytes32 a) {
  return _mm256_testc_si256(a, _mm256_set1_epi8(static_cast<char>(0x80))) != 0;
}
#endif

}  // namespace qelt::base
