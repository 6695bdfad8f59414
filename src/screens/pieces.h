// Joining the pieces of one print; shared by the help and failure screens.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qelt::screens {

[[nodiscard]] inline std::string concat(
    std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string_view piece : pieces) joined += piece;
  return joined;
}

}  // namespace qelt::screens
