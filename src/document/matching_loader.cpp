#include "document/matching_loader.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/match.h"

namespace qelt::document {

MatchingLoader::MatchingLoader(DocumentList& matches,
                               const std::vector<std::string_view>& segments,
                               std::string_view search_value)
    : matches_(matches),
      segments_(segments),
      search_value_(search_value),
      matches_path_([this](const Node& root) {
        return document_matches(root, segments_, search_value_);
      }),
      builder_(matches, &matches_path_) {}

bool MatchingLoader::on_document_start(const reader::DocumentStart& start) {
  if (!builder_.on_document_start(start)) return false;
  document_mark_ = arena().mark();
  counters_at_start_ = builder_.counters();
  log_.clear();
  properties_.clear();
  path_.clear();
  build_depth_ = 0;
  document_matches_ = false;
  return true;
}

bool MatchingLoader::on_document_end(const reader::DocumentEnd&) {
  if (!document_matches_) {
    builder_.drop_document();
    return true;
  }
  return rebuild();
}

bool MatchingLoader::on_scalar(const reader::Scalar& scalar) {
  log(Logged::scalar, keep(scalar.text, scalar.text_in_input), scalar.anchor,
      scalar.tag, scalar.style);
  if (building()) return builder_.on_scalar(scalar);
  builder_.skip_scalar(scalar);
  if (at_path_position()) {
    const Node node = scalar_node(scalar);
    complete(&node, false);
  }
  return true;
}

bool MatchingLoader::on_alias(const reader::Alias& alias) {
  log(Logged::alias, keep(alias.anchor, false), {}, reader::Tag{});
  if (building()) return builder_.on_alias(alias);
  if (!builder_.skip_alias(alias)) return false;
  if (at_path_position()) {
    // The copy would equal the anchored node, so the path is followed
    // there; an unfinished anchor makes a bad value.
    const Node* copied = builder_.anchored(alias.anchor);
    complete(copied != nullptr ? copied : &bad_value(), false);
  }
  return true;
}

bool MatchingLoader::on_sequence_start(const reader::CollectionStart& start) {
  return open(false, start);
}

bool MatchingLoader::on_sequence_end() {
  return close(false);
}

bool MatchingLoader::on_mapping_start(const reader::CollectionStart& start) {
  return open(true, start);
}

bool MatchingLoader::on_mapping_end() {
  return close(true);
}

std::size_t MatchingLoader::child_depth() const {
  if (path_.empty()) return 0;
  const PathFrame& parent = path_.back();
  const bool on_path = parent.mapping && parent.depth != off_path &&
                       parent.has_key && parent.candidate;
  if (!on_path || parent.depth + 1 >= segments_.size()) return off_path;
  return parent.depth + 1;
}

bool MatchingLoader::rest_matches(const Node& node, std::size_t from) const {
  return document_matches(
      node, std::span<const std::string_view>(segments_).subspan(from),
      search_value_);
}

// A node is complete at a place on the path: the document's root, or a key
// or a value of a mapping on the path. node is the node itself when it is
// at hand (a scalar, an alias's anchored node, an anchored collection);
// for a collection read without building, subtree_matches says whether
// the rest of the path ended on the search value inside it.
void MatchingLoader::complete(const Node* node, bool subtree_matches) {
  if (path_.empty()) {
    document_matches_ =
        node != nullptr ? rest_matches(*node, 0) : subtree_matches;
    return;
  }
  PathFrame& frame = path_.back();
  if (!frame.has_key) {
    frame.has_key = true;
    frame.candidate = node != nullptr && node->kind() == NodeKind::text &&
                      node->text() == segments_[frame.depth];
    return;
  }
  frame.has_key = false;
  // A repeated key takes the new value: the latest one decides.
  if (frame.candidate) {
    frame.matches = node != nullptr ? rest_matches(*node, frame.depth + 1)
                                    : subtree_matches;
  }
}

bool MatchingLoader::open(bool mapping, const reader::CollectionStart& start) {
  log(mapping ? Logged::mapping_start : Logged::sequence_start, {},
      start.anchor, start.tag);
  // An anchored collection is built whole: an alias may copy it anywhere,
  // the path included, and its node count is the copy's cost.
  if (building() || !start.anchor.empty()) {
    ++build_depth_;
    return mapping ? builder_.on_mapping_start(start)
                   : builder_.on_sequence_start(start);
  }
  builder_.skip_collection_start();
  PathFrame frame;
  frame.mapping = mapping;
  frame.depth = mapping ? child_depth() : off_path;
  path_.push_back(frame);
  return true;
}

bool MatchingLoader::close(bool mapping) {
  log(mapping ? Logged::mapping_end : Logged::sequence_end, {}, {},
      reader::Tag{});
  if (building()) {
    const bool going =
        mapping ? builder_.on_mapping_end() : builder_.on_sequence_end();
    --build_depth_;
    if (going && !building() && at_path_position()) {
      complete(&builder_.top_node(), false);
    }
    return going;
  }
  const PathFrame frame = path_.back();
  path_.pop_back();
  if (at_path_position()) {
    complete(nullptr, frame.depth != off_path && frame.matches);
  }
  return true;
}

std::string_view MatchingLoader::keep(std::string_view text, bool in_input) {
  return in_input ? text : arena().copy_text(text);
}

void MatchingLoader::log_with_properties(Logged kind, std::string_view text,
                                         std::string_view anchor,
                                         const reader::Tag& tag,
                                         reader::ScalarStyle style) {
  // Anchor names and tags are views for the call only.
  properties_.push_back(
      {keep(anchor, false), reader::Tag{tag.form, keep(tag.handle, false),
                                        keep(tag.suffix, false)}});
  log_.push_back({kind, style, true, text});
}

// Builds the document again from its log, as if it were read now: the
// counts go back to the document's start so that the allowance decides
// alike, and the tree itself has the last word on the match.
bool MatchingLoader::rebuild() {
  const std::size_t kept_before = matches_.size();
  builder_.restore_counters(counters_at_start_);
  if (!builder_.on_document_start({})) return false;
  std::size_t next_properties = 0;
  for (const LoggedEvent& event : log_) {
    LoggedProperties properties;
    if (event.has_properties) properties = properties_[next_properties++];
    const reader::CollectionStart start{
        properties.anchor, properties.tag, false, {}};
    bool going = true;
    switch (event.kind) {
      case Logged::scalar: {
        reader::Scalar scalar;
        scalar.text = event.text;
        scalar.text_in_input = true;
        scalar.style = event.style;
        scalar.anchor = properties.anchor;
        scalar.tag = properties.tag;
        going = builder_.on_scalar(scalar);
        break;
      }
      case Logged::alias:
        going = builder_.on_alias(reader::Alias{event.text, {}});
        break;
      case Logged::sequence_start:
        going = builder_.on_sequence_start(start);
        break;
      case Logged::sequence_end:
        going = builder_.on_sequence_end();
        break;
      case Logged::mapping_start:
        going = builder_.on_mapping_start(start);
        break;
      case Logged::mapping_end:
        going = builder_.on_mapping_end();
        break;
    }
    if (!going) return false;
  }
  if (!builder_.on_document_end({})) return false;
  if (matches_.size() == kept_before) arena().rewind(document_mark_);
  return true;
}

}  // namespace qelt::document
