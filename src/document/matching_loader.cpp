#include "document/matching_loader.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/match.h"

namespace qelt::document {

MatchingLoader::MatchingLoader(const std::vector<std::string_view>& segments,
                               std::string_view search_value,
                               const AliasTally& start, std::string_view input)
    : segments_(segments),
      search_value_(search_value),
      builder_(anchored_, nullptr, start),
      input_(input) {
  for (const std::string_view segment : segments_) {
    reader::Scalar plain;
    plain.text = segment;
    plain_segment_is_text_.push_back(
        scalar_node(plain).kind() == NodeKind::text ? 1 : 0);
  }
}

// A document after the first begins at the %TAG directives before its
// "---" line, which its tags need, when it has any.
std::size_t MatchingLoader::directives_begin(
    const reader::DocumentStart& start) const {
  if (input_.empty()) return static_cast<std::size_t>(start.mark.offset);
  const std::string_view handle = start.tag_directives.front().handle;
  const auto at = static_cast<std::size_t>(handle.data() - input_.data());
  const std::size_t line_break = input_.rfind('\n', at);
  return line_break == std::string_view::npos ? 0 : line_break + 1;
}

bool MatchingLoader::restart_builder(const reader::DocumentStart& start) {
  if (!builder_.on_document_start(start)) return false;
  builder_used_ = false;
  return true;
}

void MatchingLoader::note_match(const reader::DocumentEnd& end) {
  positions_.push_back(documents_);
  // The document ends where its "..." or the next "---" begins, or at
  // the input's end: after a whole line, read alone as it was read here.
  current_.end = static_cast<std::size_t>(end.mark.offset);
  spans_.push_back(current_);
}

void MatchingLoader::complete_scalar(const reader::Scalar& scalar) {
  const Node node = scalar_node(scalar);
  complete(node);
}

bool MatchingLoader::on_skipped_value(std::uint64_t nodes) {
  builder_.skip_nodes(nodes);
  if (at_path_position()) complete_unbuilt(false);
  return true;
}

bool MatchingLoader::on_alias(const reader::Alias& alias) {
  builder_used_ = true;
  if (building()) return builder_.on_alias(alias);
  if (!builder_.skip_alias(alias)) return false;
  if (at_path_position()) {
    // The copy would equal the anchored node, so the path is followed
    // there; an unfinished anchor makes a bad value.
    const Node* copied = builder_.anchored(alias.anchor);
    complete(copied != nullptr ? *copied : bad_value());
  }
  return true;
}

bool MatchingLoader::rest_matches(const Node& node, std::size_t from) const {
  return document_matches(
      node, std::span<const std::string_view>(segments_).subspan(from),
      search_value_);
}

// A node at hand is complete at a place on the path: the document's root,
// or a key or a value of a mapping on the path (a scalar, an alias's
// anchored node, an anchored collection). complete_unbuilt does the same
// for a collection read without building it.
void MatchingLoader::complete(const Node& node) {
  PathFrame& frame = path_.back();
  if (!frame.mapping) {
    document_matches_ = rest_matches(node, 0);
    return;
  }
  if (!frame.has_key) {
    frame.has_key = true;
    frame.candidate =
        node.kind() == NodeKind::text && node.text() == segments_[frame.depth];
    return;
  }
  frame.has_key = false;
  // A repeated key takes the new value: the latest one decides.
  if (frame.candidate) frame.matches = rest_matches(node, frame.depth + 1);
}

}  // namespace qelt::document
