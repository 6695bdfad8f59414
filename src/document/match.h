// The node path match: which documents hold, at a dot-separated path of
// mapping keys, a text node equal to the search value. Called by the run
// sequence; reads documents only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/loader.h"
#include "document/matching_loader.h"
#include "document/node.h"
#include "reader/parser.h"

namespace qelt::document {

/// The pieces of node_path between dots, empty ones included; a path
/// without a dot is one segment.
[[nodiscard]] std::vector<std::string_view> split_node_path(
    std::string_view node_path);

/// Whether following segments from root ends on a text node holding
/// exactly search_value. The walk ends at the first node that is not a
/// mapping, so a long path costs no more than the mappings it meets.
[[nodiscard]] bool document_matches(const Node& root,
                                    std::span<const std::string_view> segments,
                                    std::string_view search_value);

/// Loads one stretch of whole documents of a stream keeping only the
/// matching documents: the same outcome as load_documents followed by
/// document_matches on each, without holding the rest. The alias allowance
/// is counted on from tally, which comes back covering the stretch too (as
/// far as it was read, when it fails). Off, fast_paths reads every node
/// (to check the search against).
[[nodiscard]] LoadResult load_matches(
    std::string_view input, const std::vector<std::string_view>& segments,
    std::string_view search_value, AliasTally& tally,
    reader::FastPaths fast_paths = reader::FastPaths::on);

/// The first half of load_matches: where the matching documents lie, or
/// the first fault, and the line breaks read.
struct MatchScan {
  std::optional<LoadFailure> failure;
  reader::Refusal refusal = reader::Refusal::none;  // when the reader refused
  std::vector<MatchSpan> spans;
  std::uint64_t line_breaks = 0;
};
[[nodiscard]] MatchScan scan_matches(
    std::string_view input, const std::vector<std::string_view>& segments,
    std::string_view search_value, AliasTally& tally,
    reader::FastPaths fast_paths = reader::FastPaths::on);

/// The second half: builds the documents at spans of input (from
/// scan_matches with the same query), reading only their bytes.
[[nodiscard]] LoadResult build_matches(
    std::string_view input, std::span<const MatchSpan> spans,
    const std::vector<std::string_view>& segments,
    std::string_view search_value);

}  // namespace qelt::document
