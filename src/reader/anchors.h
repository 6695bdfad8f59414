// The anchor names seen so far in the current document, so that the reader
// can refuse an alias to a name it has not met. Holds views into the input.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qelt::reader {

class AnchorNames {
 public:
  void add(std::string_view name);
  [[nodiscard]] bool contains(std::string_view name) const;
  /// Forgets every name, in time proportional to the names held.
  void clear();

 private:
  void grow();
  [[nodiscard]] std::size_t slot_of(std::string_view name) const;

  std::vector<std::string_view> slots_;  // open addressing; empty = free
  std::vector<std::size_t> used_;        // the slots in use, for clear()
};

}  // namespace qelt::reader
