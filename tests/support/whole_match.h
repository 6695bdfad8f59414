// The node path match over a whole input at once: the positions of the
// matching documents of a loaded list, and the matches loaded from a text
// read from its start. For tests, fuzz targets and benchmarks, which check
// the run's stretch-by-stretch search against them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "document/loader.h"
#include "document/match.h"

namespace qelt::testing {

/// The ascending positions of the matching documents.
[[nodiscard]] inline std::vector<std::size_t> find_matches(
    const document::DocumentList& documents, std::string_view node_path,
    std::string_view search_value) {
  const std::vector<std::string_view> segments =
      document::split_node_path(node_path);
  std::vector<std::size_t> matches;
  for (std::size_t position = 0; position < documents.size(); ++position) {
    if (document::document_matches(documents[position], segments,
                                   search_value)) {
      matches.push_back(position);
    }
  }
  return matches;
}

/// load_matches over all of input, from an empty alias account.
[[nodiscard]] inline document::LoadResult load_matches(
    std::string_view input, std::string_view node_path,
    std::string_view search_value,
    reader::FastPaths fast_paths = reader::FastPaths::on) {
  const std::vector<std::string_view> segments =
      document::split_node_path(node_path);
  document::AliasTally tally;
  return document::load_matches(input, segments, search_value, tally,
                                fast_paths);
}

}  // namespace qelt::testing
