/*
 * Checks a SipHash-1-3 implementation against fixed values, its padded writes against hashing the
 * same bytes padded by hand, and the effect of the key. The tests share one key and one maker of
 * messages, so that a difference comes from the length or the key under test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/keyed_hash.h"

namespace {

using qelt::base::HashKey;
using qelt::base::siphash13;
using qelt::base::SipHasher13;

// The key and messages of SipHash's own test vectors (key bytes 00 to 0f,
// message bytes 00, 01, ... of each length); the values are SipHash-1-3's,
// as another implementation computes them.
constexpr HashKey vector_key{0x0706050403020100u, 0x0f0e0d0c0b0a0908u};

std::string counting_bytes(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i)
    bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(siphash13, gives_the_reference_values) {
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
  // The lengths lie around the edges of the hash's eight-byte words: nothing, one byte, and just
  // below and at one and two words.
  constexpr Case cases[] = {
      {0, 0xabac0158050fc4dcu},  {1, 0xc9f49bf37d57ca93u},
      {7, 0xd3927d989bb11140u},  {8, 0x369095118d299a8eu},
      {15, 0xd320d86d2a519956u}, {16, 0xcc4fdd1a7d908b66u},
      {63, 0x9d199062b7bbb3a8u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(siphash13(vector_key, counting_bytes(c.length)), c.hash);
  }
}

TEST(siphash13, words_fed_whole_hash_as_their_bytes) {
  for (const std::size_t length : {0u, 3u, 8u, 13u, 24u}) {
    SCOPED_TRACE(length);
    const std::string bytes = counting_bytes(length);
    std::string padded = bytes;
    // Rounds up to whole words with zeros: 13 bytes become 16, while 0, 8 and 24 stay as they are.
    padded.resize((length + 7) / 8 * 8, '\0');
    SipHasher13 hasher(vector_key);
    hasher.write_padded(bytes);
    EXPECT_EQ(hasher.finish(), siphash13(vector_key, padded));
  }
}

TEST(siphash13, the_key_decides) {
  // The two keys differ in a single bit.
  const HashKey other{vector_key.k0, vector_key.k1 ^ 1};
  EXPECT_NE(siphash13(vector_key, "metadata"), siphash13(other, "metadata"));
  const HashKey& run = qelt::base::run_hash_key();
  // The same object on both calls: hashes made at different times in a run agree.
  EXPECT_EQ(&run, &qelt::base::run_hash_key());
  EXPECT_FALSE(run.k0 == 0 && run.k1 == 0);
}

}  // namespace
