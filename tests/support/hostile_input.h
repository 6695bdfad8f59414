// Hostile inputs that tests and benchmarks share: mapping keys chosen to
// crowd one stretch of slots under an unseeded hash (the mapping index is
// keyed per run, so they must not), and ordinary keys of the same form to
// set beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelt::testing {

/// The hash the mapping index gave a text key before it was keyed: every
/// step can be run backwards, and nothing in it changes from run to run.
inline std::uint64_t unseeded_text_key_hash(const std::string& key) {
  const auto mix = [](std::uint64_t value) {
    value ^= value >> 32;
    value *= 0xd6e8feb86659fd93u;
    value ^= value >> 32;
    value *= 0xd6e8feb86659fd93u;
    value ^= value >> 32;
    return value;
  };
  std::uint64_t h = 0xcbf29ce484222325u ^ key.size();
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      word |= std::uint64_t{static_cast<unsigned char>(key[i + b])} << (8 * b);
    }
    h = (h ^ mix(word)) * 0x100000001b3u;
  }
  std::uint64_t tail = 0;
  for (std::size_t b = 0; i + b < key.size(); ++b) {
    tail |= std::uint64_t{static_cast<unsigned char>(key[i + b])} << (8 * b);
  }
  const std::uint64_t own = mix(h ^ mix(tail));  // a text's kind adds 0
  constexpr std::uint64_t seed = 0x243f6a8885a308d3u;
  return mix(seed ^ (own + 0x9e3779b97f4a7c15u + (seed << 6) + (seed >> 2)));
}

/// Index tables of up to flooding_slots slots: enough for 65,536 keys.
inline constexpr std::uint64_t flooding_slots = std::uint64_t{1} << 17;
/// The flooding keys' slots lie in this many slots from 0, in every table
/// of up to flooding_slots slots.
inline constexpr std::uint64_t flooding_window = 512;

/// The n-th key of eight lower-case letters.
inline std::string letter_key(std::uint64_t n) {
  std::string key(8, 'a');
  for (char& letter : key) {
    letter = static_cast<char>('a' + n % 26);
    n /= 26;
  }
  return key;
}

/// count distinct keys whose unseeded hash puts them in the first
/// flooding_window slots; found by trying letter keys in turn (about 256
/// tries a key).
inline std::vector<std::string> flooding_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::uint64_t n = 0; keys.size() < count; ++n) {
    std::string key = letter_key(n);
    if ((unseeded_text_key_hash(key) & (flooding_slots - 1)) <
        flooding_window) {
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

/// count distinct keys of the same form, taken as they come.
inline std::vector<std::string> ordinary_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::uint64_t n = 0; n < count; ++n) keys.push_back(letter_key(n));
  return keys;
}

/// A document named name whose root mapping holds every key, each with the
/// value 1, after its metadata.
inline std::string mapping_of_keys(const std::string& name,
                                   const std::vector<std::string>& keys) {
  std::string text = "metadata:\n  name: " + name + "\n";
  for (const std::string& key : keys) text += key + ": 1\n";
  return text;
}

}  // namespace qelt::testing
