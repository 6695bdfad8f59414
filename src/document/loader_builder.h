// The loader's reader handler: builds each document's tree from the
// reader's events, then keeps it in a DocumentList or gives its memory
// back. Used by load_documents, and by tests that feed events directly.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunked_list.h"
#include "document/arena.h"
#include "document/loader.h"
#include "document/mapping_index.h"
#include "document/node.h"
#include "reader/anchors.h"
#include "reader/events.h"

namespace qelt::document {
namespace loader_detail {

// One anchor occurrence of the current document. A collection's stays
// unfinished until the collection ends, so an alias inside it can tell
// that it names an unfinished node.
struct AnchorSlot {
  static constexpr std::uint64_t unfinished = UINT64_MAX;
  Node node;
  // node's node count once asked for; 0 before; unfinished while the
  // collection is open
  std::uint64_t size = unfinished;
  [[nodiscard]] bool complete() const { return size != unfinished; }
};

inline constexpr std::size_t no_anchor = static_cast<std::size_t>(-1);

// An open collection: its children so far sit on the builder's shared
// stacks from position first on.
struct Frame {
  bool mapping = false;
  bool has_key = false;  // a mapping's key slot is full
  std::size_t first = 0;
  Node key;
  std::size_t anchor = no_anchor;           // the occurrence it completes
  std::unique_ptr<OpenMappingIndex> index;  // large mappings only
  // A mapping's text keys so far, each as one bit of 64 (text_key_bit):
  // a text key whose bit is clear repeats none of them.
  std::uint64_t text_key_bits = 0;
};

// A text key's bit among 64, from its size and its end bytes: two keys
// with different bits differ.
[[nodiscard]] inline std::uint64_t text_key_bit(std::string_view text) {
  if (text.empty()) return 1;
  const auto first = static_cast<unsigned char>(text.front());
  const auto last = static_cast<unsigned char>(text.back());
  return std::uint64_t{1} << ((text.size() * 5 + first * 3 + last) & 63);
}

}  // namespace loader_detail

/// The node a scalar event loads as; a text or a real holds a view of the
/// event's text, which lives only as long as the event unless it lies in
/// the input.
[[nodiscard]] Node scalar_node(const reader::Scalar& scalar);

class DocumentBuilder {
 public:
  /// Adds the documents to documents; keep, when not null, chooses which.
  /// The alias allowance is counted on from start.
  DocumentBuilder(DocumentList& documents, const DocumentFilter* keep,
                  const AliasTally& start = {})
      : documents_(documents),
        keep_(keep),
        nodes_read_(start.nodes_read),
        nodes_copied_(start.nodes_copied),
        copies_ahead_(start.copies_ahead) {}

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

  [[nodiscard]] std::string_view stop_reason() const { return stop_reason_; }
  [[nodiscard]] base::FailureKind stop_kind() const { return stop_kind_; }

  // For a loader that builds only the parts of a document it needs: each
  // counts an event that is not built and checks it as building would, so
  // that failures and the alias allowance come out the same.
  void skip_scalar(const reader::Scalar& scalar) {
    ++nodes_read_;
    if (!scalar.anchor.empty()) remember(scalar.anchor, type_scalar(scalar));
  }
  [[nodiscard]] bool skip_alias(const reader::Alias& alias);
  void skip_collection_start() { ++nodes_read_; }
  /// A stretch of nodes passed over unread, which hold no anchor or alias.
  void skip_nodes(std::uint64_t nodes) { nodes_read_ += nodes; }

  /// What the latest anchor of name holds: null while its collection is
  /// open, and when there is no such anchor.
  [[nodiscard]] const Node* anchored(std::string_view name);
  /// The last node completed outside every collection.
  [[nodiscard]] const Node& top_node() const { return root_; }

  /// The allowance's account so far.
  [[nodiscard]] AliasTally tally() const {
    return {nodes_read_, nodes_copied_, copies_ahead_};
  }

  /// Forgets the current document, its anchors and its memory.
  void drop_document();

  /// Counts the alias allowance on from start for what is read next, as a
  /// builder made afresh would: a stretch read alone reuses the builder,
  /// and the memory of its stacks with it.
  void count_from(const AliasTally& start) {
    nodes_read_ = start.nodes_read;
    nodes_copied_ = start.nodes_copied;
    copies_ahead_ = start.copies_ahead;
  }

 private:
  [[nodiscard]] std::uint64_t allowance() const {
    return alias_copy_allowance + alias_copy_factor * nodes_read_ -
           nodes_copied_;
  }
  [[nodiscard]] Arena& arena() { return documents_.arena_; }
  void count_copies(std::uint64_t nodes);
  [[nodiscard]] Node type_scalar(const reader::Scalar& scalar);
  void open(bool mapping, const reader::CollectionStart& start);
  /// Ends the innermost collection, which becomes collection.
  void complete(const Node& collection);
  void remember(std::string_view anchor, const Node& node);
  /// The latest occurrence of name, or null when there is none.
  [[nodiscard]] loader_detail::AnchorSlot* find_anchor(std::string_view name);
  void forget_anchors();
  void place(const Node& node);
  void insert_entry(loader_detail::Frame& frame, const Node& key,
                    const Node& value);
  void insert_indexed(loader_detail::Frame& frame, const Node& key,
                      const Node& value);
  void index_entries(loader_detail::Frame& frame);
  /// Gives the entry of an open mapping whose key equals key the value,
  /// moving it to the end, when there is one.
  [[nodiscard]] bool replace_repeat(const loader_detail::Frame& frame,
                                    const Node& key, const Node& value);

  DocumentList& documents_;
  const DocumentFilter* keep_;  // null: keep every document
  Arena::Mark document_mark_;
  std::vector<loader_detail::Frame> frames_;
  std::vector<Node> elements_;         // children of open sequences
  std::vector<MappingEntry> entries_;  // entries of open mappings
  Node root_;
  bool has_root_ = false;
  // Every anchor occurrence of the document, numbered as anchor_names_
  // numbers them; the names are views that live as long as the input.
  reader::AnchorNames anchor_names_;
  base::ChunkedList<loader_detail::AnchorSlot> anchors_;
  std::uint64_t nodes_read_ = 0;    // in the whole stream
  std::uint64_t nodes_copied_ = 0;  // by aliases, in the whole stream
  std::int64_t copies_ahead_ = INT64_MIN;
  void stop(base::FailureKind kind, std::string_view reason) {
    stop_kind_ = kind;
    stop_reason_ = reason;
  }

  std::string stop_reason_;
  base::FailureKind stop_kind_ = base::FailureKind::internal;
};

}  // namespace qelt::document
