// The run's loader: decides while a document is read whether its node at
// the path is the search value, and builds the full tree only for the
// documents that match. Owns a DocumentBuilder for the parts it must build
// (anchored nodes, and a matching document, rebuilt from its logged
// events); adds the matches to the DocumentList it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/arena.h"
#include "document/loader.h"
#include "document/loader_builder.h"
#include "document/node.h"
#include "reader/events.h"

namespace qelt::document {

class MatchingLoader {
 public:
  /// segments and search_value must outlive the loader.
  MatchingLoader(DocumentList& matches,
                 const std::vector<std::string_view>& segments,
                 std::string_view search_value);

  bool on_stream_start() { return true; }
  bool on_stream_end() { return true; }
  bool on_document_start(const reader::DocumentStart& start);
  bool on_document_end(const reader::DocumentEnd& end);
  bool on_scalar(const reader::Scalar& scalar);
  bool on_alias(const reader::Alias& alias);
  bool on_sequence_start(const reader::CollectionStart& start);
  bool on_sequence_end();
  bool on_mapping_start(const reader::CollectionStart& start);
  bool on_mapping_end();

  [[nodiscard]] std::string_view stop_reason() const {
    return builder_.stop_reason();
  }

 private:
  enum class Logged : std::uint8_t {
    scalar,
    alias,
    sequence_start,
    sequence_end,
    mapping_start,
    mapping_end,
  };
  // One event of the current document, kept to build it again. Its texts
  // lie in the input or in the arena.
  struct LoggedEvent {
    Logged kind = Logged::scalar;
    reader::ScalarStyle style = reader::ScalarStyle::plain;
    bool has_properties = false;
    std::string_view text;  // a scalar's text, an alias's anchor
  };
  struct LoggedProperties {
    std::string_view anchor;
    reader::Tag tag;
  };

  // An open collection outside every anchored one: where it stands on the
  // node path, and for a mapping on it what its entry for the path's next
  // segment gives so far.
  struct PathFrame {
    bool mapping = false;
    bool has_key = false;    // a key was given, its value has not come yet
    bool candidate = false;  // that key is the path's segment
    bool matches = false;    // the latest value for the segment matches
    std::size_t depth = 0;   // segments that led here; off_path: none
  };
  static constexpr std::size_t off_path = static_cast<std::size_t>(-1);

  [[nodiscard]] Arena& arena() { return matches_.arena_; }
  [[nodiscard]] bool building() const { return build_depth_ > 0; }
  [[nodiscard]] bool at_path_position() const {
    return path_.empty() ||
           (path_.back().mapping && path_.back().depth != off_path);
  }
  [[nodiscard]] std::size_t child_depth() const;
  [[nodiscard]] bool rest_matches(const Node& node, std::size_t from) const;
  void complete(const Node* node, bool subtree_matches);
  [[nodiscard]] bool open(bool mapping, const reader::CollectionStart& start);
  [[nodiscard]] bool close(bool mapping);
  [[nodiscard]] std::string_view keep(std::string_view text, bool in_input);
  void log(Logged kind, std::string_view text, std::string_view anchor,
           const reader::Tag& tag,
           reader::ScalarStyle style = reader::ScalarStyle::plain) {
    if (anchor.empty() && tag.form == reader::TagForm::none) {
      log_.push_back({kind, style, false, text});
    } else {
      log_with_properties(kind, text, anchor, tag, style);
    }
  }
  void log_with_properties(Logged kind, std::string_view text,
                           std::string_view anchor, const reader::Tag& tag,
                           reader::ScalarStyle style);
  [[nodiscard]] bool rebuild();

  DocumentList& matches_;
  const std::vector<std::string_view>& segments_;
  std::string_view search_value_;
  DocumentFilter matches_path_;  // the tree's own verdict, for rebuilds
  DocumentBuilder builder_;
  std::size_t build_depth_ = 0;  // open collections inside anchored ones
  std::vector<PathFrame> path_;
  bool document_matches_ = false;
  Arena::Mark document_mark_;
  DocumentBuilder::Counters counters_at_start_;
  std::vector<LoggedEvent> log_;
  std::vector<LoggedProperties> properties_;
};

}  // namespace qelt::document
