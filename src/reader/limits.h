// The reader's bounds on its input, which the writer's output must keep
// within as well: the length of an implicit key and the nesting depth.
#pragma once

#include <cstddef>

namespace qelt::reader {

/// YAML reads an implicit key only when its ':' comes within this many
/// characters of the key's start.
inline constexpr std::size_t max_implicit_key_characters = 1024;

/// Nesting deeper than this many collections is a reader failure.
inline constexpr std::size_t max_nesting_depth = 10000;

}  // namespace qelt::reader
