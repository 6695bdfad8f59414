#include "document/match.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/loader_builder.h"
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

MatchScan scan_matches(std::string_view input,
                       const std::vector<std::string_view>& segments,
                       std::string_view search_value, AliasTally& tally,
                       reader::FastPaths fast_paths) {
  // The input is read building nothing but anchored nodes, so that a
  // document of any size costs little beyond its text.
  MatchingLoader scan(segments, search_value, tally, input);
  reader::Parser parser(input, fast_paths);
  const std::optional<reader::ReadFailure> failure =
      reader::read_stream(parser, scan);
  tally = scan.tally();
  MatchScan found;
  if (failure) {
    found.failure = load_failure(*failure);
    found.refusal = failure->refusal;
    return found;
  }
  found.spans = scan.spans();
  found.line_breaks = parser.line_breaks();
  return found;
}

LoadResult build_matches(std::string_view input,
                         std::span<const MatchSpan> spans,
                         const std::vector<std::string_view>& segments,
                         std::string_view search_value) {
  const DocumentFilter keep = [&](const Node& root) {
    return document_matches(root, segments, search_value);
  };
  // Each span is one document read alone, its account as it stood before
  // it in the stream; every one was read without fault before, and must
  // match again, or the two passes disagree, which is our fault.
  DocumentList documents;
  DocumentBuilder builder(documents, &keep);
  for (const MatchSpan& span : spans) {
    builder.count_from(span.before);
    const std::size_t before = documents.size();
    const std::optional<reader::ReadFailure> failure = reader::read_stream(
        input.substr(span.begin, span.end - span.begin), builder);
    if (failure || documents.size() != before + 1) {
      return LoadResult(LoadFailure(base::FailureKind::internal,
                                    "the two passes over the input differ"));
    }
  }
  return LoadResult(std::move(documents));
}

LoadResult load_matches(std::string_view input,
                        const std::vector<std::string_view>& segments,
                        std::string_view search_value, AliasTally& tally,
                        reader::FastPaths fast_paths) {
  // Only the bytes of the matching documents are read twice.
  const MatchScan found =
      scan_matches(input, segments, search_value, tally, fast_paths);
  if (found.failure) return LoadResult(*found.failure);
  LoadResult built = build_matches(input, found.spans, segments, search_value);
  if (!built.ok()) return built;
  return LoadResult(std::move(built).take_documents(), found.line_breaks);
}

}  // namespace qelt::document
