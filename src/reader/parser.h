// The reader's parser: a pull parser over one input text that yields one
// event per call to next(); read_stream (reader.h) hands them to a handler.
// Borrows the input, which must outlive it; owns its stacks and scratch text.
//
// No recursion follows the input's nesting: open collections live on an
// explicit stack of frames, and each frame's phase says what comes next.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "reader/anchors.h"
#include "reader/chars.h"
#include "reader/events.h"
#include "reader/key_scout.h"
#include "reader/limits.h"
#include "reader/refusals.h"
#include "reader/scalar_text.h"

namespace qelt::reader {

// The stream's and the documents' events come first, up to document_end:
// read_stream tells them from the rest so.
enum class EventKind : std::uint8_t {
  stream_start,
  stream_end,
  document_start,
  document_end,
  scalar,
  alias,
  sequence_start,
  sequence_end,
  mapping_start,
  mapping_end,
  failed,
  // No event: what the parser holds when nothing is pending. next() never
  // gives it.
  none,
};

/// The fast paths read the plainest lines of block collections straight
/// from the bytes; off only to check them against the general path, which
/// gives the same events.
enum class FastPaths : std::uint8_t { on, off };

// skim.cpp: where skim_value's pass stands, and how its glance of 32 bytes
// a line ended.
struct SkimOpen;
struct SkimState;
enum class SkimGlance : std::uint8_t;

class Parser {
 public:
  explicit Parser(std::string_view input, FastPaths fast_paths = FastPaths::on);

  /// The next event; after stream_end or failed it keeps giving that.
  [[nodiscard]] EventKind next() {
    if (pending_ != EventKind::none) return take_pending();
    second_slot_ = false;
    return next_event();
  }

  /// As next(), when the fast paths are on.
  [[nodiscard]] EventKind next_with_fast_paths() {
    assert(fast_paths_ == FastPaths::on);
    if (pending_ != EventKind::none) return take_pending();
    second_slot_ = false;
    if (stream_phase_ == StreamPhase::root) {
      if (const FastResult kind = fast_step()) return *kind;
    }
    return step();
  }

  /// As next(), at SkimPlace::entries or after skim_first_entry passed
  /// over the entry: the innermost block mapping's next key or its end.
  [[nodiscard]] EventKind next_at_key() {
    assert(fast_paths_ == FastPaths::on && pending_ == EventKind::none &&
           stream_phase_ == StreamPhase::root && !stack_.empty() &&
           stack_.back().kind == FrameKind::block_mapping &&
           stack_.back().phase == Phase::key);
    second_slot_ = false;
    if (const FastResult kind = fast_key(stack_.back())) return *kind;
    return step();
  }

  /// As next(), at SkimPlace::value: the key's value.
  [[nodiscard]] EventKind next_at_value() {
    assert(fast_paths_ == FastPaths::on && pending_ == EventKind::none &&
           stream_phase_ == StreamPhase::root && !stack_.empty() &&
           stack_.back().kind == FrameKind::block_mapping &&
           stack_.back().phase == Phase::colon);
    second_slot_ = false;
    // Without a space after the ':' no value ends the key's line: the
    // fast paths look for a collection on the next line alone.
    const FastResult kind = end_ - p_ >= 3 && p_[1] == ' '
                                ? fast_step()
                                : fast_nested_collection(stack_.back());
    if (kind) return *kind;
    return step();
  }
  /// As next(), after start_document_at_marker: the root, which the fast
  /// paths read first when it is a block mapping.
  [[nodiscard]] EventKind next_at_root() {
    assert(fast_paths_ == FastPaths::on && pending_ == EventKind::none &&
           stream_phase_ == StreamPhase::root && stack_.empty());
    second_slot_ = false;
    if (const FastResult kind = fast_root_mapping()) return *kind;
    return step();
  }

  // What the last event carries; valid until the next call to next().
  [[nodiscard]] const DocumentStart& document_start() const {
    return doc_start_;
  }
  [[nodiscard]] const DocumentEnd& document_end() const { return doc_end_; }
  [[nodiscard]] const Scalar& scalar() const {
    return second_slot_ ? pending_scalar_ : scalar_;
  }
  [[nodiscard]] const Alias& alias() const { return alias_; }
  [[nodiscard]] const CollectionStart& collection() const {
    return second_slot_ ? pending_collection_ : collection_;
  }
  [[nodiscard]] const ReadFailure& failure() const { return failure_; }
  [[nodiscard]] std::string_view input() const {
    return std::string_view(begin_, static_cast<std::size_t>(end_ - begin_));
  }
  /// The line breaks read so far: after stream_end, all of the input's.
  [[nodiscard]] std::uint64_t line_breaks() const { return line_ - 1; }
  /// The place of the last event, for a handler that stops the read there.
  [[nodiscard]] Mark last_mark() const { return mark_at(p_); }

  /// Whether skim_value may pass over the next node: the last event was
  /// the key of a block mapping whose ':' ends the line, and the fast paths
  /// are on.
  [[nodiscard]] bool may_skim_value() const {
    return fast_paths_ == FastPaths::on && pending_ == EventKind::none &&
           stream_phase_ == StreamPhase::root && !stack_.empty() &&
           stack_.back().kind == FrameKind::block_mapping &&
           stack_.back().phase == Phase::colon && end_ - p_ >= 4 &&
           p_[0] == ':' && p_[1] == '\n';
  }
  /// Passes over that key's value without events when it is a block
  /// collection of lines the fast paths read, and gives its node count;
  /// else nullopt, the input untouched. skim.cpp. Made here from the
  /// count, so that the count comes back in a register: an optional that
  /// the skim itself returns is stored a byte at a time and read back
  /// whole, which waits for the store.
  [[nodiscard]] std::optional<std::uint64_t> skim_value() {
    const std::uint64_t nodes = skim_nodes();
    if (nodes == 0) return std::nullopt;
    return nodes;
  }
  /// What the reader may pass over next without events, in the innermost
  /// collection, a block mapping, with the fast paths on: the value of the
  /// key just delivered (its ':' at hand), the entries after the last
  /// value, or from the first key, which its mapping's start just brought.
  enum class SkimPlace : std::uint8_t { none, value, entries, first_entry };
  [[nodiscard]] SkimPlace skim_place() const {
    if (fast_paths_ == FastPaths::off || stream_phase_ != StreamPhase::root) {
      return SkimPlace::none;
    }
    return skim_place_in_document();
  }
  /// As skim_place, when the fast paths are on and the last event was one
  /// inside a document (not the stream's or a document's own, nor a
  /// failure): a collection is then open only while the root is read, and
  /// a mapping's start brings its first key, if any, pending.
  [[nodiscard]] SkimPlace skim_place_in_document() const {
    assert(fast_paths_ == FastPaths::on);
    assert(stack_.empty() || stream_phase_ == StreamPhase::root);
    if (stack_.empty()) return SkimPlace::none;
    const Frame& frame = stack_.back();
    if (frame.kind != FrameKind::block_mapping) return SkimPlace::none;
    if (pending_ == EventKind::none) {
      if (frame.phase == Phase::key) return SkimPlace::entries;
      return frame.phase == Phase::colon ? SkimPlace::value : SkimPlace::none;
    }
    return first_key_pending() ? SkimPlace::first_entry : SkimPlace::none;
  }
  /// After a key's scalar: its value, when it was read with the key and is
  /// pending, taken as next() would give it.
  [[nodiscard]] bool take_value_with_key() {
    // Only a scalar is left pending in the second slot.
    if (!pending_in_second_slot_) return false;
    assert(pending_ == EventKind::scalar);
    pending_ = EventKind::none;
    pending_in_second_slot_ = false;
    second_slot_ = true;
    return true;
  }
  /// Whether the last event closed the root at a "---" line, which both
  /// ends the document, its end then pending, and begins the next one.
  [[nodiscard]] bool ends_document_at_marker() const {
    assert(stream_phase_ != StreamPhase::start_at_marker ||
           pending_ == EventKind::document_end);
    return stream_phase_ == StreamPhase::start_at_marker;
  }
  /// After ends_document_at_marker and the document's end: the next
  /// document's start, which next() would give, taken here.
  void start_document_at_marker() {
    assert(ends_document_at_marker());
    pending_ = EventKind::none;
    stream_phase_ = StreamPhase::root;
    p_ += 3;
  }
  /// As skim_place_in_document() == SkimPlace::first_entry, after a
  /// mapping's start.
  [[nodiscard]] bool first_key_pending() const {
    assert(fast_paths_ == FastPaths::on && !stack_.empty());
    const Frame& frame = stack_.back();
    return pending_ == EventKind::scalar && !pending_in_second_slot_ &&
           frame.kind == FrameKind::block_mapping &&
           frame.phase == Phase::colon;
  }
  [[nodiscard]] bool fast_paths_on() const {
    return fast_paths_ == FastPaths::on;
  }
  /// At SkimPlace::value: skim_value, or a value that ends the key's line
  /// as the fast paths read it (one node).
  [[nodiscard]] std::optional<std::uint64_t> skim_key_value();
  /// At SkimPlace::entries: lets the next call to next() pass over the
  /// mapping's entries without events while each key is plain text other
  /// than kept, with no anchor or tag, read as the fast paths read it, and
  /// each value is one that skim_key_value passes over; kept must outlive
  /// that call.
  void skim_entries(std::string_view kept) {
    kept_key_ = kept;
    skims_entries_ = true;
  }
  /// At SkimPlace::first_entry: passes over the first entry so, not
  /// delivering its key, and lets the next call to next() go on as
  /// skim_entries does; false when the entry must be read.
  [[nodiscard]] bool skim_first_entry(std::string_view kept);
  /// The node count of the entries the last call to next() passed over,
  /// which come before its event; then 0 until it passes over more.
  [[nodiscard]] std::uint64_t take_skimmed_nodes() {
    return std::exchange(skimmed_nodes_, 0);
  }

 private:
  enum class StreamPhase : std::uint8_t {
    start,
    before_document,  // directives, "---", "..." or a bare document's content
    root,             // the document's root node comes next
    after_root,       // its end comes next
    start_at_marker,  // the next document's start, made already
    ended,
    failed,
  };
  enum class FrameKind : std::uint8_t {
    block_sequence,
    block_mapping,
    flow_sequence,
    flow_mapping,
    flow_pair,  // a one-entry mapping written in a flow sequence (a: b)
  };
  // What a frame expects next. The *_node phases mean: a child node is
  // being delivered; when it is complete, complete_node() moves on.
  enum class Phase : std::uint8_t {
    entry,              // sequences: the next entry or the end
    entry_node,         //
    key,                // mappings: the next key or the end
    key_node,           //
    colon,              // the ':' after an implicit key
    explicit_key_node,  // block mapping: the node after '?'
    explicit_colon,     // block mapping: ':' after an explicit key, or none
    value_node,         //
    pair_key,           // flow pair: the node after '?'
    pair_key_node,      //
    pair_colon,         // flow pair: ':' and its value, or none
    pair_value_node,    //
    pair_end,           // flow pair: its end
  };
  struct Frame {
    FrameKind kind;
    Phase phase;
    bool first = true;        // flow collections: no entry read yet
    std::int64_t indent = 0;  // block collections: their entries' column
  };
  // A node's anchor and tag, with where they began.
  struct Properties {
    std::string_view anchor;
    Tag tag;
    const char* start = nullptr;  // nullptr: none
    bool tab_before = false;      // a tab separated them from what came before
    [[nodiscard]] bool empty() const { return start == nullptr; }
  };
  // Where a block node may stand; n is the indentation of its parent.
  struct BlockSlot {
    std::int64_t n = -1;
    bool compact = false;   // after "- ", "? " or ": ": a collection may begin
    bool seq_at_n = false;  // "- " at column n may begin a sequence
  };
  // Where a block node's content begins, and whether a block collection
  // may begin there (else why not).
  struct BlockStart {
    const char* start;
    bool may_open;
    Refusal refusal;
  };
  // The mapping of an implicit key: one to open (a block mapping, or a pair
  // in a flow sequence), or the innermost block mapping, already open.
  enum class KeyPlace : std::uint8_t { new_mapping, new_pair, open_mapping };

  // parser.cpp: events, frames and failures.
  // Hands out the pending event where it lies, copying nothing.
  EventKind take_pending() {
    const EventKind kind = pending_;
    pending_ = EventKind::none;
    second_slot_ = pending_in_second_slot_ ||
                   kind == EventKind::sequence_start ||
                   kind == EventKind::mapping_start;
    pending_in_second_slot_ = false;
    return kind;
  }
  // The fast paths come first, before any dispatch of the general path.
  // Inline: every event but a pending one comes through here.
  EventKind next_event() {
    if (fast_paths_ == FastPaths::on && stream_phase_ == StreamPhase::root) {
      if (const FastResult kind = fast_step()) return *kind;
    }
    return step();
  }
  EventKind step();
  EventKind step_frame();
  // What fail() gives: EventKind::failed to a step that returns an event,
  // false to a check that returns whether it went well, so that either
  // ends with "return fail(...)".
  struct Failed {
    operator EventKind() const { return EventKind::failed; }
    operator bool() const { return false; }
  };
  Failed fail(Refusal refusal);
  Failed fail_at(const char* where, Refusal refusal);
  /// A place on the current line, or (only a failure looks back so) before.
  [[nodiscard]] Mark mark_at(const char* where) const {
    if (where < line_start_) return mark_before_line(where);
    return Mark{static_cast<std::uint64_t>(where - begin_), line_,
                static_cast<std::uint64_t>(where - line_start_) + 1};
  }
  [[nodiscard]] Mark mark_before_line(const char* where) const;
  /// Inline: every collection opens so, and the fast paths open one for
  /// most documents and most mappings on the path.
  [[nodiscard]] bool push(FrameKind kind, Phase phase, std::int64_t indent) {
    if (stack_.size() >= max_nesting_depth) {
      return fail(Refusal::nesting_too_deep);
    }
    stack_.push_back(Frame{kind, phase, true, indent});
    return true;
  }
  [[nodiscard]] Frame& top() { return stack_.back(); }
  [[nodiscard]] bool complete_node(bool inline_end);
  [[nodiscard]] bool merge(Properties& into, const Properties& from);
  EventKind deliver_scalar(const Properties& props, bool inline_end);
  void set_empty_scalar(const char* where);
  EventKind deliver_empty(const Properties& props, const char* where);
  EventKind deliver_alias(bool inline_end);
  EventKind open_collection(FrameKind kind, const Properties& props,
                            const char* where, std::int64_t indent,
                            CollectionStart& out);
  EventKind close_collection();
  EventKind begin_key(KeyPlace place, const Properties& map_props,
                      const char* map_start, EventKind key_event,
                      const Properties& key_props);

  // space.cpp: blanks, comments, breaks and indentation.
  void new_line(const char* after_break) {
    ++line_;
    line_start_ = after_break;
  }
  void skip_blanks();
  /// Skips blanks, comments and line breaks; true when it crossed a break.
  bool skip_to_token() {
    tab_before_ = false;
    if (p_ < end_ && !chars::is(*p_, chars::blank | chars::line_break) &&
        *p_ != '#') {
      return false;
    }
    return skip_space_and_comments();
  }
  /// As skip_to_token, before what may begin a line of a block collection:
  /// a tab among the blanks before it counts even when an earlier look
  /// skipped them (tabs are no indentation).
  bool skip_to_block_token() {
    const bool crossed = skip_to_token();
    if (!crossed) static_cast<void>(first_on_line());
    return crossed;
  }
  bool skip_space_and_comments();
  [[nodiscard]] bool first_on_line();
  [[nodiscard]] bool skip_flow_space();
  [[nodiscard]] bool expect_line_end();
  /// Inline: every document boundary and every block line at column 0
  /// asks.
  [[nodiscard]] bool at_document_marker(const char* p) const {
    if (end_ - p < 3 || (p[0] != '-' && p[0] != '.') || p[1] != p[0] ||
        p[2] != p[0]) {
      return false;
    }
    return blank_or_end(p + 3);
  }
  /// At a line's start p: a document marker, or a byte-order mark, which
  /// only the prefix of the next document may hold (quoted text aside).
  [[nodiscard]] bool at_document_boundary(const char* p) const {
    return at_document_marker(p) || chars::at_byte_order_mark(p, end_);
  }
  [[nodiscard]] std::int64_t line_indent() const;
  [[nodiscard]] std::int64_t column_of(const char* p) const {
    return static_cast<std::int64_t>(p - line_start_);
  }
  [[nodiscard]] bool blank_or_end(const char* p) const {
    return p == end_ || chars::is(*p, chars::blank | chars::line_break);
  }
  [[nodiscard]] bool separated(const char* p, bool flow) const {
    return p == end_ || chars::is(*p, flow ? chars::blank | chars::line_break |
                                                 chars::flow_indicator
                                           : chars::blank | chars::line_break);
  }
  [[nodiscard]] std::int64_t block_indent() const;
  [[nodiscard]] bool colon_follows(bool flow, bool json_like);
  [[nodiscard]] bool flow_key_follows(const char* p);

  // stream.cpp: the stream, its documents and directives.
  EventKind before_document();
  EventKind read_prefix();
  EventKind start_document(bool explicit_start, Mark mark);
  EventKind after_root();
  /// The root just closed at a document marker that begins its line, p_
  /// there: at a "---" and without %TAG directives to forget, the
  /// document's end is all after_root would read, and is left pending;
  /// the next one's start is all before_document would read, and step
  /// gives it, the reader staying at the marker until then.
  void end_root_at_marker();
  [[nodiscard]] bool read_directive();
  [[nodiscard]] bool read_tag_directive();

  // block.cpp: block collections.
  [[nodiscard]] bool scan_flow_scalar(std::int64_t min_indent, bool flow);
  EventKind block_node(BlockSlot slot);
  EventKind block_content(BlockSlot slot, Properties& outer, Properties& inner,
                          bool new_line);
  EventKind block_flow_collection(const BlockStart& at, Properties& outer,
                                  const Properties& inner);
  EventKind block_scalar_or_key(BlockSlot slot, const BlockStart& at,
                                Properties& outer, const Properties& inner);
  [[nodiscard]] std::optional<EventKind> block_entry_stop(Refusal misindented);
  EventKind block_sequence_entry();
  EventKind block_mapping_key();
  EventKind block_key();
  [[nodiscard]] bool read_key_properties(Properties& props);
  EventKind block_colon();
  EventKind block_explicit_colon();

  // flow.cpp: flow collections.
  [[nodiscard]] bool read_flow_properties(Properties& props);
  EventKind flow_node(Properties props);
  [[nodiscard]] bool flow_separator(Frame& frame, char close, bool& closed);
  EventKind flow_sequence_entry();
  EventKind flow_sequence_item(Properties props);
  EventKind flow_scalar_item(const Properties& props, const char* start);
  [[nodiscard]] bool key_on_one_line(const char* start);
  EventKind flow_mapping_key();
  [[nodiscard]] bool flow_colon();
  EventKind flow_colon_then_value(Phase value_phase);
  EventKind flow_value();

  // properties.cpp: anchors, tags and aliases.
  [[nodiscard]] bool read_property(Properties& props, bool flow);
  [[nodiscard]] bool read_anchor(Properties& props);
  [[nodiscard]] bool read_tag(Properties& props);
  [[nodiscard]] bool read_verbatim_tag(Properties& props);
  [[nodiscard]] bool read_alias(bool flow);

  // scalars.cpp: plain and quoted scalars.
  /// Past the text of a quoted scalar that needs no second look: up to its
  /// quote, a backslash in double quotes, a break or a control character.
  /// Inline: the fast paths call it for every quoted text.
  [[nodiscard]] const char* skip_quoted_text(const char* p, char quote) const {
    const char other = quote == '"' ? '\\' : quote;
    p = chars::next_quoted_stop(p, end_, quote, other);
    while (p < end_ && *p == '\t') {
      p = chars::next_quoted_stop(p + 1, end_, quote, other);
    }
    return p;
  }
  void set_text(const char* start, const char* end);
  void set_scratch_text();
  [[nodiscard]] bool printable_here();
  [[nodiscard]] const char* plain_line_end(const char* p, bool flow) const;
  [[nodiscard]] bool plain_continues(std::int64_t min_indent, bool flow,
                                     std::size_t& empty_lines);
  [[nodiscard]] bool scan_plain(std::int64_t min_indent, bool flow);
  [[nodiscard]] bool fold_quoted_break(std::int64_t min_indent,
                                       std::size_t floor, bool escaped);
  [[nodiscard]] bool scan_single_quoted(std::int64_t min_indent);
  [[nodiscard]] bool scan_double_quoted(std::int64_t min_indent);
  [[nodiscard]] bool read_double_quoted(const char* open,
                                        std::int64_t min_indent);
  [[nodiscard]] bool read_escape(std::int64_t min_indent, std::size_t floor);

  // fast.cpp: the fast paths, for the plainest lines of block collections
  // and the entries of flow mappings written as JSON.
  // Each gives the event it read, or declined, leaving the input as it was
  // for the general path.
  using FastResult = std::optional<EventKind>;
  static constexpr std::nullopt_t declined = std::nullopt;
  FastResult fast_step();
  [[nodiscard]] std::size_t line_spaces(const char* line) const;
  [[nodiscard]] const char* fast_key_end(const char* key) const;
  [[nodiscard]] const char* fast_value_end(const char* value, std::int64_t n,
                                           ScalarStyle& style) const;
  [[nodiscard]] const char* fast_line_value_end(const char* value,
                                                ScalarStyle& style) const;
  [[nodiscard]] const char* plain_value_line_end(const char* value) const;
  [[nodiscard]] Scalar& fast_scalar();
  void set_fast_scalar(Scalar& out, const char* start, const char* end,
                       ScalarStyle style, Mark mark);
  void set_fast_key(const char* key, const char* key_end, std::int64_t column);
  [[nodiscard]] const char* fast_next_line(std::int64_t indent,
                                           bool& ends) const;
  EventKind fast_close(const char* line);
  FastResult fast_key(Frame& frame);
  [[nodiscard]] bool skim_entry(Frame& frame);
  [[nodiscard]] bool skim_block_entry();
  [[nodiscard]] bool skim_line_value(Frame& frame);
  [[nodiscard]] bool fast_value(Frame& frame, Scalar& out);
  [[nodiscard]] bool fast_line_value(Frame& frame, Scalar& out);
  [[nodiscard]] bool read_line_value(Frame& frame, Scalar& out);
  EventKind fast_open_mapping(const char* key, const char* key_end,
                              std::int64_t column);
  [[gnu::noinline]] EventKind push_and_open_mapping(const char* key,
                                                    const char* key_end,
                                                    std::int64_t column);
  EventKind fast_mapping_start(const char* key, const char* key_end,
                               std::int64_t column);
  FastResult fast_nested_collection(Frame& frame);
  FastResult fast_root_mapping();
  FastResult fast_entry(Frame& frame);
  FastResult fast_json_entry(Frame& frame);
  void fast_json_value(Frame& frame);

  // skim.cpp: skim_value's node count, or 0 where it declines (a value it
  // passes over holds a node at least).
  [[nodiscard]] std::uint64_t skim_nodes();
  // skim.cpp: skim_nodes with the glance of 32 bytes a line first, where
  // the CPU has it, or without it; and the state a pass begins in, at the
  // key's ':'.
  [[nodiscard]] std::uint64_t skim_nodes_wide();
  [[nodiscard]] std::uint64_t skim_nodes_narrow();
  [[nodiscard]] SkimState skim_start(SkimOpen* open);
  // skim.cpp: skim_nodes's pass on from the state, the glance of 32 bytes
  // a line taken where wide32 says so (glanced: how a first one just
  // ended); and the pass's end, the parser left as the close of the value
  // would leave it.
  [[nodiscard]] std::uint64_t skim_on(SkimState& state, bool wide32,
                                      SkimGlance glanced);
  std::uint64_t skim_ended(const SkimState& state);
  // skim.cpp: a block scalar passed over.
  [[nodiscard]] const char* skim_block_scalar(const char* p, std::int64_t n,
                                              std::uint64_t& lines,
                                              const char*& line_start) const;

  // block_scalar.cpp: literal and folded scalars.
  [[nodiscard]] bool read_block_header(std::int64_t& indicator,
                                       Chomping& chomping);
  [[nodiscard]] bool detect_block_indent(std::int64_t n, std::int64_t& indent);
  [[nodiscard]] bool read_block_lines(std::int64_t indent,
                                      BlockScalarText& text);
  [[nodiscard]] bool scan_block_scalar(std::int64_t n);

  const char* begin_;
  const char* end_;
  const char* p_;
  const char* line_start_;
  std::uint64_t line_ = 1;
  FastPaths fast_paths_;
  bool tab_before_ = false;  // blanks just skipped held a tab
  bool json_like_ = false;   // the last node was quoted or a flow collection
  bool multi_line_ = false;  // the last scalar scanned spanned lines
  std::int64_t flow_min_indent_ = 0;  // lines inside flow collections
  std::size_t flow_depth_ = 0;
  // The line whose leading spaces the fast paths counted last, and their
  // count: a function of the line alone, as the input does not change.
  mutable const char* counted_line_ = nullptr;
  mutable std::size_t counted_spaces_ = 0;

  StreamPhase stream_phase_ = StreamPhase::start;
  bool any_document_ = false;         // a document has begun
  bool directives_seen_ = false;      // since the last document began
  bool yaml_directive_seen_ = false;  //
  // The last document ended at a byte-order mark, not at "...": only
  // "---" (or the end) may stand until the next document begins.
  bool ended_at_mark_ = false;
  std::vector<Frame> stack_;
  std::vector<TagDirective> tag_directives_;
  std::unordered_set<std::string_view> tag_handles_;
  AnchorNames anchors_;
  KeyScout scout_;
  std::string scratch_;
  // What skim_entries asked of the next step.
  bool skims_entries_ = false;
  std::string_view kept_key_;
  std::uint64_t skimmed_nodes_ = 0;

  // An event found with the one before it, or none. A pending scalar
  // is in scalar_, or in pending_scalar_ when it is a value read with its
  // key; a pending collection start is in pending_collection_.
  EventKind pending_ = EventKind::none;
  CollectionStart pending_collection_;
  Scalar pending_scalar_;
  bool pending_in_second_slot_ = false;
  bool second_slot_ = false;  // the last event is in pending_*

  DocumentStart doc_start_;
  DocumentEnd doc_end_;
  Scalar scalar_;
  Alias alias_;
  CollectionStart collection_;
  // The general path may have given scalar_ an anchor or a tag, and
  // collection_ those or its flow flag. The fast paths fill in only the
  // rest, so they clear them first when these say so. pending_scalar_
  // never holds any: only the fast paths fill it.
  bool scalar_has_properties_ = false;
  bool collection_has_properties_ = false;
  ReadFailure failure_;
};

}  // namespace qelt::reader
