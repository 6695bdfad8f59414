// Helpers of the screen tests: the prints of a screen joined, and a
// rendering with its escape sequences taken out.
#pragma once

#include <string>
#include <string_view>

#include "screens/help.h"

namespace qelt::testing {

inline std::string joined(const screens::Prints& prints) {
  std::string text;
  for (const std::string& print : prints) text += print;
  return text;
}

/// Drops every ESC "[" parameters "m" sequence.
inline std::string without_escapes(std::string_view text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, "\x1b[") == 0) {
      const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
      if (end != std::string_view::npos && text[end] == 'm') {
        at = end + 1;
        continue;
      }
    }
    kept += text[at++];
  }
  return kept;
}

}  // namespace qelt::testing
