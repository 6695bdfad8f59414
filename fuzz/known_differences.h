// The differences between qelt's reader and libfyaml where qelt is right, for
// fuzz_differential: each names the YAML 1.2.2 rule that decides it.
#pragma once

#include <string>
#include <string_view>

namespace qelt::fuzz {

/// One reader's verdict on a text: accepted or not, its events, and (qelt's
/// only) the failure's message.
struct Reading {
  bool accepted = false;
  std::string events;
  std::string failure;
};

/// Why ours and theirs (libfyaml's) may differ on input, or nullptr when
/// the difference is none of the known ones.
[[nodiscard]] const char* known_difference(std::string_view input,
                                           const Reading& ours,
                                           const Reading& theirs);

}  // namespace qelt::fuzz
