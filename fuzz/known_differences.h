// The differences between qelt's reader and libfyaml where qelt is right,
// for fuzz_differential: libfyaml's leniencies and faults, qelt's narrowings
// and its nesting bound, each with the YAML 1.2.2 rule that decides it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "reader/refusals.h"

namespace qelt::fuzz {

/// One reader's verdict on a text: accepted or not, its events, and (qelt's
/// only) the failure's message, place (line, and column in bytes) and the
/// rule it refused by, which the tables decide by.
struct Reading {
  bool accepted = false;
  std::string events;
  std::string failure;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  reader::Refusal refusal = reader::Refusal::none;
};

/// A text on which the two readers differ, and ways to ask both about
/// another text (libfyaml's answer is nullopt when it crashed or hung).
struct Difference {
  std::string_view input;
  const Reading& ours;
  const Reading& theirs;
  std::function<Reading(std::string_view)> qelt;
  std::function<std::optional<Reading>(std::string_view)> libfyaml;
};

/// Which known difference this is, or nullptr when it is none of them.
[[nodiscard]] const char* known_difference(const Difference& difference);

/// Whether qelt refuses by refusal only what a rule of YAML 1.2.2 forbids
/// and libfyaml lets through.
[[nodiscard]] bool is_a_known_refusal(reader::Refusal refusal);

}  // namespace qelt::fuzz
