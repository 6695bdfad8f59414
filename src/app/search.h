// The run's search of the input: the pump's pieces of whole documents are
// checked, loaded and matched, on worker threads or on the calling one,
// and the matches rendered as text, all in input order. Called by the run
// sequence; owns its workers and every piece it was given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "pipin/pump.h"

namespace qelt::app {

struct SearchQuery {
  std::vector<std::string_view> segments;  // the node path's
  std::string_view search_value;
};

struct SearchOutcome {
  bool data_arrived = false;
  /// Malformed input, a line that is not UTF-8, a budget, or a failed read
  /// after data: nothing may be printed. Its place counts from the start
  /// of the stream; the first failure in the stream is the one told.
  std::optional<base::Failure> failure;
  std::vector<std::string> matches;  // rendered, in input order
};

/// Searches every piece source gives, to the end of input. workers is how
/// many threads load pieces; 1 searches on the calling thread, in order.
/// processors is how many they may run on: on two or fewer, once the input
/// outruns the workers, they read it themselves, in turns, in place of the
/// pump's thread. Whatever the counts, the outcome is the same as one read
/// of the whole input would give: matches, failures and the alias
/// allowance alike.
[[nodiscard]] SearchOutcome search_input(pipin::PieceSource& source,
                                         const SearchQuery& query,
                                         std::size_t workers,
                                         std::size_t processors);

}  // namespace qelt::app
