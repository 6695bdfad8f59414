// The run's first pass: decides while a document is read whether its node
// at the path is the search value, building nothing but anchored nodes,
// which an alias may copy onto the path. Owns a DocumentBuilder for those
// and gives their memory back at each document's end. Notes where each
// matching document lies in the input, so that only those bytes are read
// again to build them.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "document/loader.h"
#include "document/loader_builder.h"
#include "document/node.h"
#include "reader/events.h"
#include "reader/same_text.h"

namespace qelt::document {

/// A matching document's bytes, which read alone give the same document
/// as they gave in the input, and the allowance's account before it.
struct MatchSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  AliasTally before;
};

class MatchingLoader {
 public:
  /// segments and search_value must outlive the loader. The alias
  /// allowance is counted on from start. input is the text the events come
  /// from, for the spans; without it they are not meaningful.
  MatchingLoader(const std::vector<std::string_view>& segments,
                 std::string_view search_value, const AliasTally& start = {},
                 std::string_view input = {});
  MatchingLoader(const MatchingLoader&) = delete;
  MatchingLoader& operator=(const MatchingLoader&) = delete;

  bool on_stream_start() { return true; }
  bool on_stream_end() { return true; }
  bool on_document_start(const reader::DocumentStart& start) {
    current_.before = builder_.tally();
    // A document after the first begins at its "---" line, or at the %TAG
    // directives before it; other directives are only checked. What comes
    // before the first (a byte-order mark, comments, the stream's
    // directives) is kept with it.
    current_.begin = 0;
    if (documents_ > 0) {
      current_.begin = start.tag_directives.empty()
                           ? static_cast<std::size_t>(start.mark.offset)
                           : directives_begin(start);
    }
    if (builder_used_ && !restart_builder(start)) return false;
    // The last document closed every collection it opened.
    assert(path_.size() == 1);
    build_depth_ = 0;
    document_matches_ = false;
    return true;
  }
  bool on_document_end(const reader::DocumentEnd& end) {
    if (document_matches_) note_match(end);
    ++documents_;
    if (builder_used_) builder_.drop_document();
    return true;
  }
  bool on_scalar(const reader::Scalar& scalar);
  bool on_alias(const reader::Alias& alias);
  bool on_sequence_start(const reader::CollectionStart& start) {
    return open(false, start);
  }
  bool on_sequence_end() { return close(false); }
  bool on_mapping_start(const reader::CollectionStart& start) {
    return open(true, start);
  }
  bool on_mapping_end() { return close(true); }
  /// Values that cannot lead to the path's node are passed over unread:
  /// those in collections off the path, and those of keys other than the
  /// path's segment; none inside an anchored collection, which is built.
  [[nodiscard]] bool skips_value() const {
    if (building()) return false;
    const PathFrame& frame = path_.back();
    return frame.mapping &&
           (frame.depth == off_path || (frame.has_key && !frame.candidate));
  }
  bool on_skipped_value(std::uint64_t nodes);
  /// In a mapping on the path, only the entries of the path's segment are
  /// needed; in one off it, none, and the empty text is kept (an empty key
  /// is then read, as it may be). None are passed over inside an anchored
  /// collection, which is built.
  [[nodiscard]] std::optional<std::string_view> kept_key() const {
    if (building()) return std::nullopt;
    const PathFrame& frame = path_.back();
    if (!frame.mapping || frame.has_key) return std::nullopt;
    return frame.segment;
  }
  /// Entries passed over hold no anchor or alias, and their keys are not
  /// the segment: only their nodes count.
  bool on_skipped_entries(std::uint64_t nodes) {
    builder_.skip_nodes(nodes);
    return true;
  }

  [[nodiscard]] std::string_view stop_reason() const {
    return builder_.stop_reason();
  }
  [[nodiscard]] base::FailureKind stop_kind() const {
    return builder_.stop_kind();
  }
  /// The 0-based positions of the matching documents read so far.
  [[nodiscard]] const std::vector<std::size_t>& positions() const {
    return positions_;
  }
  /// Where the matching documents read so far lie in the input.
  [[nodiscard]] const std::vector<MatchSpan>& spans() const { return spans_; }
  [[nodiscard]] AliasTally tally() const { return builder_.tally(); }

 private:
  // An open collection outside every anchored one: where it stands on the
  // node path, and for a mapping on it what its entry for the path's next
  // segment gives so far. The first frame stands for the document itself,
  // whose node is the root: on the path, and no mapping.
  struct PathFrame {
    bool mapping = false;
    bool has_key = false;    // a key was given, its value has not come yet
    bool candidate = false;  // that key is the path's segment
    bool matches = false;    // the latest value for the segment matches
    // Segments that led here; off_path: none, and a node complete here is
    // off the path.
    std::size_t depth = 0;
    // A mapping's: the segment at depth, or the empty text off the path.
    std::string_view segment;
  };
  static constexpr std::size_t off_path = static_cast<std::size_t>(-1);
  // The document: no mapping, and its root on the path.
  static constexpr PathFrame document_frame{false, false, false, false, 0, {}};

  [[nodiscard]] bool building() const { return build_depth_ > 0; }
  [[nodiscard]] bool at_path_position() const {
    return path_.back().depth != off_path;
  }
  [[nodiscard]] std::size_t directives_begin(
      const reader::DocumentStart& start) const;
  [[nodiscard]] bool restart_builder(const reader::DocumentStart& start);
  [[nodiscard]] std::size_t child_depth() const;
  [[nodiscard]] bool rest_matches(const Node& node, std::size_t from) const;
  void complete(const Node& node);
  void complete_unbuilt(bool subtree_matches);
  void complete_scalar(const reader::Scalar& scalar);
  void note_match(const reader::DocumentEnd& end);
  [[nodiscard]] bool open(bool mapping, const reader::CollectionStart& start);
  [[nodiscard]] bool close(bool mapping);

  const std::vector<std::string_view>& segments_;
  std::string_view search_value_;
  // Whether each segment, as a plain scalar, loads as a text node (bytes,
  // not bits: every key on the path asks).
  std::vector<std::uint8_t> plain_segment_is_text_;
  DocumentList anchored_;  // the anchored nodes of the current document
  DocumentBuilder builder_;
  // The builder was given an anchored node, or an alias, since the current
  // document began (or the first is yet to begin). It builds and remembers
  // nothing else, so a document without anchors leaves it as it found it:
  // its start and its drop are then skipped.
  bool builder_used_ = true;
  std::size_t build_depth_ = 0;  // open collections inside anchored ones
  std::vector<PathFrame> path_{document_frame};  // never empty
  bool document_matches_ = false;
  std::size_t documents_ = 0;  // read to their end
  std::vector<std::size_t> positions_;
  std::string_view input_;
  MatchSpan current_;  // the current document's, its end not known yet
  std::vector<MatchSpan> spans_;
};

// The handlers of most events of a search, inline in read_stream: keys
// and values on the path or beside it, and collections beside it.
inline bool MatchingLoader::on_scalar(const reader::Scalar& scalar) {
  if (building()) return builder_.on_scalar(scalar);
  if (!scalar.anchor.empty()) builder_used_ = true;
  builder_.skip_scalar(scalar);
  PathFrame& frame = path_.back();
  if (frame.depth == off_path) return true;
  // A node is built only where its kind may decide: a key or a value of
  // other text than the path's segment or the search value, or a value
  // where the path goes on, cannot be what the path asks for.
  if (frame.mapping) {
    if (!frame.has_key) {
      frame.has_key = true;
      frame.candidate = false;
      if (!reader::same_text(scalar.text, frame.segment)) return true;
      // Quoted, it is text; plain, it types as the segment's text does.
      if (scalar.style != reader::ScalarStyle::plain ||
          (scalar.tag.form == reader::TagForm::none && !scalar.text.empty())) {
        frame.candidate = scalar.style != reader::ScalarStyle::plain ||
                          plain_segment_is_text_[frame.depth] != 0;
        return true;
      }
      frame.has_key = false;
    } else if (!frame.candidate || frame.depth + 1 < segments_.size() ||
               !reader::same_text(scalar.text, search_value_)) {
      frame.has_key = false;
      if (frame.candidate) frame.matches = false;
      frame.candidate = false;
      return true;
    }
  }
  complete_scalar(scalar);
  return true;
}

inline std::size_t MatchingLoader::child_depth() const {
  const PathFrame& parent = path_.back();
  // The document's root is on the path; a sequence's entries are not.
  if (!parent.mapping) return parent.depth;
  const bool on_path =
      parent.depth != off_path && parent.has_key && parent.candidate;
  if (!on_path || parent.depth + 1 >= segments_.size()) return off_path;
  return parent.depth + 1;
}

inline bool MatchingLoader::open(bool mapping,
                                 const reader::CollectionStart& start) {
  // An anchored collection is built whole: an alias may copy it anywhere,
  // the path included, and its node count is the copy's cost.
  if (building() || !start.anchor.empty()) {
    builder_used_ = true;
    ++build_depth_;
    return mapping ? builder_.on_mapping_start(start)
                   : builder_.on_sequence_start(start);
  }
  builder_.skip_collection_start();
  PathFrame frame;
  frame.mapping = mapping;
  frame.depth = mapping ? child_depth() : off_path;
  if (frame.depth != off_path) frame.segment = segments_[frame.depth];
  path_.push_back(frame);
  return true;
}

// As complete(), for a collection read without building it:
// subtree_matches says whether the rest of the path ended on the search
// value inside it. Inline: every collection on the path ends here.
inline void MatchingLoader::complete_unbuilt(bool subtree_matches) {
  PathFrame& frame = path_.back();
  if (!frame.mapping) {
    document_matches_ = subtree_matches;
    return;
  }
  if (!frame.has_key) {
    frame.has_key = true;
    frame.candidate = false;
    return;
  }
  frame.has_key = false;
  if (frame.candidate) frame.matches = subtree_matches;
}

inline bool MatchingLoader::close(bool mapping) {
  if (building()) {
    const bool going =
        mapping ? builder_.on_mapping_end() : builder_.on_sequence_end();
    --build_depth_;
    if (going && !building() && at_path_position()) {
      complete(builder_.top_node());
    }
    return going;
  }
  assert(path_.size() > 1);
  const bool matches = path_.back().depth != off_path && path_.back().matches;
  path_.pop_back();
  if (at_path_position()) complete_unbuilt(matches);
  return true;
}

}  // namespace qelt::document
