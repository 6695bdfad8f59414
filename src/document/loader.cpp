/*
 * Builds document trees from the reader's events. Open collections sit on a stack of frames while
 * their children gather in two vectors shared by every depth; the end of a collection moves its
 * run into the arena and hands the finished node to its parent through place. Anchors are numbered
 * slots that last for one document, and an alias becomes a copy of its slot's tree, charged to an
 * allowance that grows with the nodes read. Events must nest, since the end of a collection takes
 * the innermost frame. Tallies of separate stretches can be tested and joined afterwards.
 */
#include "document/loader.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/loader_builder.h"
#include "document/mapping_index.h"
#include "document/numbers.h"
#include "reader/events.h"
#include "reader/reader.h"

namespace qelt::document {
namespace {

using loader_detail::AnchorSlot;
using loader_detail::Frame;

// Goes by the handle as written: a tag in any other form is not a core one here, and its scalar
// stays a text.
bool is_core_tag(const reader::Tag& tag) {
  return tag.form == reader::TagForm::shorthand && tag.handle == "!!";
}

constexpr std::string_view unknown_anchor =
    "an alias names no anchor earlier in its document";

// Reached for plain scalars only. A text that does not fit its core tag gives a bad-value node and
// not a failure, so reading goes on. The result may view scalar.text, which type_scalar copies
// where it has to.
Node tagged_scalar_node(const reader::Scalar& scalar) {
  const std::string_view text = scalar.text;
  if (!is_core_tag(scalar.tag)) return Node::make_text(text);
  const std::string_view suffix = scalar.tag.suffix;
  if (suffix == "bool") {
    if (text == "true") return Node::make_boolean(true);
    if (text == "false") return Node::make_boolean(false);
    return bad_value();
  }
  if (suffix == "int") {
    const std::optional<std::int64_t> value = parse_integer(text, 10);
    return value ? Node::make_integer(*value) : bad_value();
  }
  if (suffix == "float") {
    if (is_special_real(text) || is_real_number_text(text)) {
      return Node::make_real(text);
    }
    return bad_value();
  }
  if (suffix == "null") {
    return text == "~" || text == "null" ? Node::make_null() : bad_value();
  }
  // Any other core suffix leaves the scalar a text.
  return Node::make_text(text);
}

}  // namespace

// The mark taken here is where a rejected or dropped document rewinds to, so it must precede the
// document's first allocation.
bool DocumentBuilder::on_document_start(const reader::DocumentStart&) {
  forget_anchors();
  has_root_ = false;
  document_mark_ = arena().mark();
  return true;
}

bool DocumentBuilder::on_document_end(const reader::DocumentEnd&) {
  assert(frames_.empty());
  const Node root = has_root_ ? root_ : Node::make_null();
  // Anchored nodes of this document die with it; the table must not
  // outlive a rewind of the arena.
  forget_anchors();
  // The filter sees the root before it is stored. After a refusal the nodes it saw are given back,
  // so it must not hold on to them; without a filter every document is kept.
  if (keep_ != nullptr && !(*keep_)(root)) {
    arena().rewind(document_mark_);
    return true;
  }
  // The root gets its own place in the arena, because root_ is overwritten by the next document
  // while roots_ keeps the pointer.
  Node* stored = arena().allocate_array<Node>(1);
  std::construct_at(stored, root);
  documents_.roots_.push_back(stored);
  return true;
}

bool DocumentBuilder::on_scalar(const reader::Scalar& scalar) {
  ++nodes_read_;
  // Most scalars are texts that lie in the input: quoted ones, and plain
  // untagged ones that are texts at a glance. Those need no typing.
  const bool input_text =
      scalar.text_in_input && (scalar.style != reader::ScalarStyle::plain ||
                               (scalar.tag.form == reader::TagForm::none &&
                                is_text_at_a_glance(scalar.text)));
  const Node node =
      input_text ? Node::make_text(scalar.text) : type_scalar(scalar);
  if (!scalar.anchor.empty()) remember(scalar.anchor, node);
  place(node);
  return true;
}

// The alias counts as a node read before the allowance is asked for, so it adds to its own
// allowance.
bool DocumentBuilder::on_alias(const reader::Alias& alias) {
  ++nodes_read_;
  const AnchorSlot* found = find_anchor(alias.anchor);
  if (found == nullptr) {
    stop(base::FailureKind::malformed_input, unknown_anchor);
    return false;
  }
  // An alias inside the very collection it names finds a slot still open: there is no finished
  // tree to copy, so a bad value takes its place.
  if (!found->complete()) {
    place(bad_value());
    return true;
  }
  // Copies are bounded by what was read so far, so that a few hundred
  // bytes of aliases to aliases cannot expand into gigabytes.
  const std::uint64_t allowance_before = allowance();
  std::uint64_t left = allowance_before;
  const std::optional<Node> copy = copy_tree(arena(), found->node, left);
  if (!copy) {
    stop(base::FailureKind::alias_budget, alias_allowance_exceeded());
    return false;
  }
  // copy_tree lowers left by what it copied, so the difference is the size of the copy.
  count_copies(allowance_before - left);
  place(*copy);
  return true;
}

// Does on_alias's checks and counting without building or placing a node, so that a skipped
// stretch leaves the same tally as a built one.
bool DocumentBuilder::skip_alias(const reader::Alias& alias) {
  ++nodes_read_;
  AnchorSlot* found = find_anchor(alias.anchor);
  if (found == nullptr) {
    stop(base::FailureKind::malformed_input, unknown_anchor);
    return false;
  }
  AnchorSlot& slot = *found;
  // on_alias copies nothing for an open anchor either, so nothing is charged.
  if (!slot.complete()) return true;
  // A copy succeeds exactly when the anchored tree's node count is within
  // the allowance, so counting stands in for copying.
  if (slot.size == 0) slot.size = count_nodes(slot.node);
  if (slot.size > allowance()) {
    stop(base::FailureKind::alias_budget, alias_allowance_exceeded());
    return false;
  }
  count_copies(slot.size);
  return true;
}

// Keeps the highest lead of copies over reads, not the latest, since fits_after must judge the
// tightest alias. With a factor of 16, 100 copied after 3 read is 52 ahead; 120 copied after 10
// read is -40, and the peak stays 52.
void DocumentBuilder::count_copies(std::uint64_t nodes) {
  nodes_copied_ += nodes;
  // Both counts stay far below 2^59: each node read took a byte of input
  // or a copy the allowance let through.
  const std::int64_t ahead =
      static_cast<std::int64_t>(nodes_copied_) -
      static_cast<std::int64_t>(alias_copy_factor * nodes_read_);
  copies_ahead_ = std::max(copies_ahead_, ahead);
}

// Null for an unknown anchor and for one whose collection is still open. The pointer holds only
// until the anchor table next changes.
const Node* DocumentBuilder::anchored(std::string_view name) {
  const AnchorSlot* found = find_anchor(name);
  if (found == nullptr || !found->complete()) return nullptr;
  return &found->node;
}

// Anchors go as well, since their nodes may lie in the memory given back.
void DocumentBuilder::drop_document() {
  forget_anchors();
  arena().rewind(document_mark_);
}

// A name used twice has two slots, and the later one wins, even while its collection is still
// open.
AnchorSlot* DocumentBuilder::find_anchor(std::string_view name) {
  const std::optional<std::size_t> occurrence = anchor_names_.latest(name);
  return occurrence ? &anchors_[*occurrence] : nullptr;
}

// An occurrence number indexes both tables, so they must be cleared together.
void DocumentBuilder::forget_anchors() {
  anchor_names_.clear();
  anchors_.clear();
}

bool DocumentBuilder::on_sequence_start(const reader::CollectionStart& start) {
  open(false, start);
  return true;
}

// Nested sequences have already cut their own elements off, so all from frame.first on belong to
// this one. If the outer sequence holds 2 elements, the inner starts at 2; its 3 elements are
// copied out and the vector returns to 2.
bool DocumentBuilder::on_sequence_end() {
  const Frame& frame = frames_.back();
  const std::size_t count = elements_.size() - frame.first;
  Node* stored = arena().allocate_array<Node>(count);
  std::uninitialized_copy_n(elements_.data() + frame.first, count, stored);
  // Must come before complete, which may push the finished sequence onto this same vector as its
  // parent's next element.
  elements_.resize(frame.first);
  complete(Node::make_sequence({stored, count}));
  return true;
}

bool DocumentBuilder::on_mapping_start(const reader::CollectionStart& start) {
  open(true, start);
  return true;
}

bool DocumentBuilder::on_mapping_end() {
  const Frame& frame = frames_.back();
  assert(!frame.has_key);
  MappingEntry* first = entries_.data() + frame.first;
  std::size_t count = entries_.size() - frame.first;
  // An indexed mapping leaves replaced entries in the vector until now; compact closes the gaps
  // and returns how many remain.
  if (frame.index) count = frame.index->compact({first, count});
  const Node mapping = Node::make_mapping(arena(), {first, count});
  entries_.resize(frame.first);
  complete(mapping);
  return true;
}

// Quoting outranks a tag: a quoted scalar is a text even when tagged as an integer. Text and real
// nodes view scalar.text, so those bytes must outlive the node or be copied.
Node scalar_node(const reader::Scalar& scalar) {
  const std::string_view text = scalar.text;
  if (scalar.style != reader::ScalarStyle::plain) return Node::make_text(text);
  if (scalar.tag.form != reader::TagForm::none)
    return tagged_scalar_node(scalar);
  // The reader gives an empty node as an empty plain scalar; with neither
  // anchor nor tag it is a null, otherwise it is typed like any text.
  if (text.empty() && scalar.anchor.empty()) return Node::make_null();
  const PlainScalarType typed = type_plain_scalar(text);
  switch (typed.kind) {
    case NodeKind::integer:
      return Node::make_integer(typed.integer);
    case NodeKind::boolean:
      return Node::make_boolean(typed.boolean);
    case NodeKind::null:
      return Node::make_null();
    case NodeKind::real:
      return Node::make_real(text);
    default:
      return Node::make_text(text);
  }
}

Node DocumentBuilder::type_scalar(const reader::Scalar& scalar) {
  const Node node = scalar_node(scalar);
  // The reader's own views into the input live as long as the documents;
  // texts it had to build (escapes, folding) live only for the call.
  if (scalar.text_in_input) return node;
  if (node.kind() == NodeKind::text) {
    return Node::make_text(arena().copy_text(scalar.text));
  }
  // A real keeps its digits as text, so it needs the copy as much as a text does.
  if (node.kind() == NodeKind::real) {
    return Node::make_real(arena().copy_text(scalar.text));
  }
  return node;
}

// The anchor's slot is added empty before any child is read, so that an alias inside the
// collection finds it unfinished and anchors inside get later numbers. The frame keeps the number
// for complete to fill in.
void DocumentBuilder::open(bool mapping, const reader::CollectionStart& start) {
  ++nodes_read_;
  Frame& frame = frames_.emplace_back();
  frame.mapping = mapping;
  frame.first = mapping ? entries_.size() : elements_.size();
  if (!start.anchor.empty()) {
    frame.anchor = anchor_names_.add(start.anchor);
    anchors_.push_back(AnchorSlot{});
  }
}

// The anchor is read before the pop destroys the frame, and the pop comes before place so that the
// node lands in the parent and not in itself.
void DocumentBuilder::complete(const Node& collection) {
  const std::size_t anchor = frames_.back().anchor;
  frames_.pop_back();
  if (anchor != loader_detail::no_anchor) {
    anchors_[anchor] = AnchorSlot{collection, 0};
  }
  place(collection);
}

// A scalar is finished when seen, so its slot is complete at once. The size of 0 means not yet
// counted; skip_alias fills it in on first use.
void DocumentBuilder::remember(std::string_view anchor, const Node& node) {
  anchor_names_.add(anchor);
  anchors_.push_back(AnchorSlot{node, 0});
}

// In a mapping, nodes alternate between key and value, and has_key tells which is due. A finished
// collection arrives here too, so it can be a key.
void DocumentBuilder::place(const Node& node) {
  if (frames_.empty()) {
    root_ = node;
    has_root_ = true;
    return;
  }
  Frame& frame = frames_.back();
  if (!frame.mapping) {
    elements_.push_back(node);
  } else if (!frame.has_key) {
    frame.key = node;
    frame.has_key = true;
  } else {
    frame.has_key = false;
    insert_entry(frame, frame.key, node);
  }
}

// Positions count from frame.first. The old entry of a repeated key stays where it is, so each
// push needs exactly one call on the index to keep the two in step. The push may move the vector
// and leave held dangling, so held is not read after it.
void DocumentBuilder::insert_indexed(loader_detail::Frame& frame,
                                     const Node& key, const Node& value) {
  const std::span<const MappingEntry> held(entries_.data() + frame.first,
                                           entries_.size() - frame.first);
  const OpenMappingIndex::Found found = frame.index->find(key, held);
  if (found.position) {
    // A repeated key keeps its first key node and moves to the end.
    entries_.push_back({held[*found.position].key, value});
    frame.index->move_to_end(found);
  } else {
    entries_.push_back({key, value});
    frame.index->add(found.hash);
  }
}

// The entries hold no repeats at this point, as replace_repeat has dealt with them in place.
void DocumentBuilder::index_entries(loader_detail::Frame& frame) {
  frame.index =
      std::make_unique<OpenMappingIndex>(std::span<const MappingEntry>(
          entries_.data() + frame.first, entries_.size() - frame.first));
}

// Small mappings are scanned and larger ones indexed. A clear bit proves a text key new; a set one
// may be another key sharing the bit, so the scan decides. Keys of other kinds are always scanned
// for.
void DocumentBuilder::insert_entry(loader_detail::Frame& frame, const Node& key,
                                   const Node& value) {
  if (frame.index) {
    insert_indexed(frame, key, value);
    return;
  }
  // Nearly every key is a text, and nearly every one new to its mapping:
  // its bit says so without a look at the others.
  bool may_repeat = true;
  if (key.kind() == NodeKind::text) {
    const std::uint64_t bit = loader_detail::text_key_bit(key.text());
    may_repeat = (frame.text_key_bits & bit) != 0;
    frame.text_key_bits |= bit;
  }
  if (may_repeat && replace_repeat(frame, key, value)) return;
  entries_.push_back({key, value});
  if (entries_.size() - frame.first > OpenMappingIndex::scan_limit) {
    index_entries(frame);
  }
}

bool DocumentBuilder::replace_repeat(const loader_detail::Frame& frame,
                                     const Node& key, const Node& value) {
  // Text keys compare their bytes without the general walk.
  const bool text_key = key.kind() == NodeKind::text;
  // Entries before frame.first belong to enclosing mappings and must not match.
  const auto first =
      entries_.begin() + static_cast<std::ptrdiff_t>(frame.first);
  for (auto it = first; it != entries_.end(); ++it) {
    const bool same = text_key ? it->key.kind() == NodeKind::text &&
                                     it->key.text() == key.text()
                               : it->key == key;
    if (same) {
      // Moves the match to the end and keeps the others in order: a:1 b:2 c:3 given a:9 becomes
      // b:2 c:3 a:9.
      std::rotate(it, it + 1, entries_.end());
      entries_.back().value = value;
      return true;
    }
  }
  return false;
}

// Tells whether a stretch tallied from zero would have stayed within the allowance had it come
// after before. If before read 10 nodes and copied 100, it is 60 behind at a factor of 16, so a
// stretch peaking at 500 peaks at 440.
bool fits_after(const AliasTally& before, const AliasTally& stretch) {
  // INT64_MIN marks a stretch that charged no copies; adding a negative lead to it would overflow.
  if (stretch.copies_ahead == INT64_MIN) return true;
  // Each alias of the stretch was allowed alias_copy_allowance + 16 * read
  // - copied, counted from the stream's start.
  const std::int64_t before_ahead =
      static_cast<std::int64_t>(before.nodes_copied) -
      static_cast<std::int64_t>(alias_copy_factor * before.nodes_read);
  return stretch.copies_ahead + before_ahead <=
         static_cast<std::int64_t>(alias_copy_allowance);
}

// Order matters, as only the stretch's peak is shifted. With before at 10 read, 100 copied and
// peak 60, a stretch of 5 read, 90 copied and peak 50 gives 15, 190 and a peak of 60, since 50 -
// 60 is lower. It does not check the allowance; fits_after does.
AliasTally followed_by(const AliasTally& before, const AliasTally& stretch) {
  AliasTally both{before.nodes_read + stretch.nodes_read,
                  before.nodes_copied + stretch.nodes_copied,
                  before.copies_ahead};
  if (stretch.copies_ahead != INT64_MIN) {
    const std::int64_t before_ahead =
        static_cast<std::int64_t>(before.nodes_copied) -
        static_cast<std::int64_t>(alias_copy_factor * before.nodes_read);
    both.copies_ahead =
        std::max(both.copies_ahead, stretch.copies_ahead + before_ahead);
  }
  return both;
}

namespace {

// Texts may view input, so input must outlive the result. A failure discards the documents already
// read, yet the tally is still written back.
LoadResult load_with(std::string_view input, const DocumentFilter* keep,
                     AliasTally& tally) {
  DocumentList documents;
  DocumentBuilder builder(documents, keep, tally);
  const std::optional<reader::ReadFailure> failure =
      reader::read_stream(input, builder);
  tally = builder.tally();
  if (failure) {
    return LoadResult(load_failure(*failure));
  }
  return LoadResult(std::move(documents));
}

}  // namespace

std::string alias_allowance_exceeded() {
  return "aliases expand to more nodes than the input allows (" +
         std::to_string(alias_copy_allowance) + ", and " +
         std::to_string(alias_copy_factor) + " more for each node read)";
}

LoadFailure load_failure(const reader::ReadFailure& failure) {
  return LoadFailure(failure.kind, failure.message, failure.line,
                     failure.column);
}

LoadResult load_documents(std::string_view input) {
  AliasTally tally;
  return load_with(input, nullptr, tally);
}

// The caller's tally goes into the builder and comes back updated, on failure too.
LoadResult load_documents(std::string_view input, const DocumentFilter& keep,
                          AliasTally& tally) {
  return load_with(input, &keep, tally);
}

}  // namespace qelt::document
