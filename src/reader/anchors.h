// The anchor names met so far in the current document, each occurrence
// numbered in order, so that the reader can refuse an alias to a name it
// has not met and the loader can find the latest anchor an alias names.
// Holds views of the names, which must outlive the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/chunked_list.h"

namespace qelt::reader {

class AnchorNames {
 public:
  /// Adds one occurrence of name; gives its number (0, 1, 2, ... in the
  /// document).
  std::size_t add(std::string_view name);
  /// The number of name's latest occurrence, if it occurred.
  [[nodiscard]] std::optional<std::size_t> latest(std::string_view name);
  [[nodiscard]] bool contains(std::string_view name) {
    return latest(name).has_value();
  }
  /// Forgets every name, in time proportional to the names held.
  void clear() {
    // Inline: most documents hold no anchor.
    if (names_.empty() && distinct_ == 0) return;
    forget_all();
  }

 private:
  static constexpr std::size_t unused = SIZE_MAX;
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t occurrence = unused;  // the name's latest
  };

  void forget_all();
  void index_pending();
  void index(std::size_t occurrence, std::uint64_t hash);
  /// Makes room for needed names at most half the slots full.
  void reserve(std::size_t needed);

  base::ChunkedList<std::string_view> names_;  // every occurrence, in order
  std::size_t indexed_ = 0;                    // occurrences in slots_ so far
  std::vector<Slot> slots_;                    // open addressing by hash
  std::size_t distinct_ = 0;                   // slots in use
};

}  // namespace qelt::reader
