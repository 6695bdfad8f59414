/*
 * Supplies the hash key of the process, drawn on the first call and then kept, and hashes byte
 * strings under whichever key the caller passes.
 */
#include "base/keyed_hash.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qelt::base {
namespace {

bool fill_from_getrandom(HashKey& key) {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop resumes at got; key
  // stays untouched until all 16 are in.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  std::memcpy(&key.k0, bytes, 8);
  std::memcpy(&key.k1, bytes + 8, 8);
  return true;
}

HashKey draw_key() {
  HashKey key;
  if (fill_from_getrandom(key)) return key;
  // A kernel without getrandom: the clock and where this program sits in
  // memory still differ from run to run, which is the best left.
  static const int anchor = 0;
  key.k0 = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  key.k1 =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor)) ^
      static_cast<std::uint64_t>(
          std::chrono::system_clock::now().time_since_epoch().count());
  return key;
}

}  // namespace

const HashKey& run_hash_key() {
  // A local static is initialised once, even when threads race to the first call.
  static const HashKey key = draw_key();
  return key;
}

std::uint64_t siphash13(const HashKey& key, std::string_view bytes) {
  SipHasher13 hasher(key);
  // Rounds down to a multiple of 8: 13 bytes give one word and a tail of 5. A tail has at most 7
  // bytes, leaving the top byte free for the length in finish.
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  hasher.write_padded(bytes.substr(0, whole));
  const std::uint64_t tail =
      SipHasher13::load_word(bytes.data() + whole, bytes.size() - whole);
  return hasher.finish(tail, bytes.size());
}

}  // namespace qelt::base
