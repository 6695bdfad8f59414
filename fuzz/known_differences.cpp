#include "fuzz/known_differences.h"

#include <algorithm>
#include <cstddef>

#include "reader/reader.h"

namespace qelt::fuzz {
namespace {

// The deepest nesting of collections in events.
std::size_t depth_of(std::string_view events) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  while (!events.empty()) {
    const std::size_t end = std::min(events.find('\n'), events.size());
    const std::string_view line = events.substr(0, end);
    if (line.starts_with("+SEQ") || line.starts_with("+MAP")) {
      deepest = std::max(deepest, ++depth);
    } else if ((line == "-SEQ" || line == "-MAP") && depth > 0) {
      --depth;
    }
    events.remove_prefix(std::min(end + 1, events.size()));
  }
  return deepest;
}

bool only_qelt_rejects(const Reading& ours, const Reading& theirs) {
  return !ours.accepted && theirs.accepted;
}

struct Known {
  const char* why;
  bool (*applies)(std::string_view input, const Reading& ours,
                  const Reading& theirs);
};

// Each difference where qelt is right, and what decides it.
constexpr Known known[] = {
    // qelt's own bound, not YAML's: nesting beyond max_nesting_depth is
    // refused, so that no input can exhaust the loader.
    {"nesting beyond qelt's bound",
     [](std::string_view, const Reading& ours, const Reading& theirs) {
       return only_qelt_rejects(ours, theirs) &&
              depth_of(theirs.events) > reader::max_nesting_depth;
     }},
    // The reader's narrowings (reader.h; tests/suite/narrowed.txt): where a
    // later document may begin, and a named tag handle without %TAG.
    {"a bare document after '...'",
     [](std::string_view, const Reading& ours, const Reading& theirs) {
       return only_qelt_rejects(ours, theirs) &&
              ours.failure == "a document after '...' must begin with '---'";
     }},
    {"'...' before the first document",
     [](std::string_view, const Reading& ours, const Reading& theirs) {
       return only_qelt_rejects(ours, theirs) &&
              ours.failure == "'...' before the first document";
     }},
    // "It is an error for an alias node to use an anchor that does not
    // previously occur in the document" (YAML 1.2.2, 3.2.2.2).
    {"an alias to an anchor of an earlier document",
     [](std::string_view, const Reading& ours, const Reading& theirs) {
       return only_qelt_rejects(ours, theirs) &&
              ours.failure ==
                  "an alias to an anchor not defined before it in the document";
     }},
    {"a named tag handle without %TAG",
     [](std::string_view, const Reading& ours, const Reading& theirs) {
       // yaml-events shows such a tag as written: <!name!suffix>.
       const std::size_t tag = ours.events.find(" <!");
       return ours.accepted && !theirs.accepted && tag != std::string::npos &&
              ours.events.find('!', tag + 3) < ours.events.find('>', tag);
     }},
};

}  // namespace

const char* known_difference(std::string_view input, const Reading& ours,
                             const Reading& theirs) {
  for (const Known& difference : known) {
    if (difference.applies(input, ours, theirs)) return difference.why;
  }
  return nullptr;
}

}  // namespace qelt::fuzz
