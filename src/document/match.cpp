#include "document/match.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/matching_loader.h"
#include "reader/events.h"
#include "reader/reader.h"

namespace qelt::document {

std::vector<std::string_view> split_node_path(std::string_view node_path) {
  std::vector<std::string_view> segments;
  for (;;) {
    const std::size_t dot = node_path.find('.');
    segments.push_back(node_path.substr(0, dot));
    if (dot == std::string_view::npos) return segments;
    node_path.remove_prefix(dot + 1);
  }
}

bool document_matches(const Node& root,
                      std::span<const std::string_view> segments,
                      std::string_view search_value) {
  const Node* current = &root;
  for (const std::string_view segment : segments) {
    // Past a node that is not a mapping every step gives the bad value,
    // which never matches.
    if (current->kind() != NodeKind::mapping) return false;
    current = &current->lookup_key(segment);
  }
  const std::optional<std::string_view> text = as_text(*current);
  return text && *text == search_value;
}

LoadResult load_matches(std::string_view input,
                        const std::vector<std::string_view>& segments,
                        std::string_view search_value, AliasTally& tally,
                        reader::FastPaths fast_paths) {
  // First the whole input is read building nothing but anchored nodes, so
  // that a document of any size costs little beyond its text; only when it
  // holds a match is it read again, building the matches.
  const AliasTally start = tally;
  std::size_t matched = 0;
  std::uint64_t line_breaks = 0;
  {
    MatchingLoader scan(segments, search_value, start);
    reader::Parser parser(input, fast_paths);
    const std::optional<reader::ReadFailure> failure =
        reader::read_stream(parser, scan);
    tally = scan.tally();
    if (failure) return LoadResult(load_failure(*failure));
    matched = scan.positions().size();
    line_breaks = parser.line_breaks();
  }
  if (matched == 0) return LoadResult(DocumentList{}, line_breaks);
  const DocumentFilter keep = [&](const Node& root) {
    return document_matches(root, segments, search_value);
  };
  AliasTally again = start;
  LoadResult built = load_documents(input, keep, again);
  // Both passes count alike; a second pass that disagrees is our fault.
  if (!built.ok()) return built;
  if (built.documents().size() != matched) {
    return LoadResult(LoadFailure(base::FailureKind::internal,
                                  "the two passes over the input differ"));
  }
  return LoadResult(std::move(built).take_documents(), line_breaks);
}

}  // namespace qelt::document
