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

std::vector<std::size_t> find_matches(const DocumentList& documents,
                                      std::string_view node_path,
                                      std::string_view search_value) {
  const std::vector<std::string_view> segments = split_node_path(node_path);
  std::vector<std::size_t> matches;
  for (std::size_t position = 0; position < documents.size(); ++position) {
    if (document_matches(documents[position], segments, search_value)) {
      matches.push_back(position);
    }
  }
  return matches;
}

LoadResult load_matches(std::string_view input, std::string_view node_path,
                        std::string_view search_value,
                        reader::FastPaths fast_paths) {
  const std::vector<std::string_view> segments = split_node_path(node_path);
  AliasTally tally;
  return load_matches(input, segments, search_value, tally, fast_paths);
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
  {
    MatchingLoader scan(segments, search_value, start);
    const std::optional<reader::ReadFailure> failure =
        reader::read_stream(input, scan, fast_paths);
    tally = scan.tally();
    if (failure) {
      return LoadResult(
          LoadFailure{failure->line, failure->column, failure->message});
    }
    matched = scan.positions().size();
  }
  if (matched == 0) return LoadResult(DocumentList{});
  const DocumentFilter keep = [&](const Node& root) {
    return document_matches(root, segments, search_value);
  };
  AliasTally again = start;
  LoadResult built = load_documents(input, keep, again);
  // Both passes count alike; a second pass that disagrees is our fault.
  if (built.ok() && built.documents().size() != matched) {
    return LoadResult(
        LoadFailure{0, 0, "the two passes over the input differ"});
  }
  return built;
}

}  // namespace qelt::document
