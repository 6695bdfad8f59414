// A reader handler that passes over the values of some keys, for checking
// the reader's skim against a read of every node: each passed-over value
// shows as "=SKIP nodes" in place of its events, whether the reader passed
// over it unread or delivered its events, which are then swallowed here.
// Given a kept key, it passes over whole entries too, shown as "=PASS
// nodes": those of every other plain key without an anchor or a tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/events.h"
#include "tools/event_format.h"

namespace qelt::testing {

class SkippingFormatter {
 public:
  /// Passes over the value of every key whose text has an even length,
  /// and with kept, every entry of another plain key.
  explicit SkippingFormatter(
      tools::Detail detail = tools::Detail::with_places,
      std::optional<std::string_view> kept = std::nullopt)
      : formatter_(detail), kept_(kept) {}

  bool on_stream_start() { return formatter_.on_stream_start(); }
  bool on_stream_end() { return formatter_.on_stream_end(); }
  bool on_document_start(const reader::DocumentStart& start) {
    open_.clear();
    return formatter_.on_document_start(start);
  }
  bool on_document_end(const reader::DocumentEnd& end) {
    return formatter_.on_document_end(end);
  }
  bool on_scalar(const reader::Scalar& scalar) {
    if (swallow_node()) return true;
    if (passes(scalar)) {
      // The key is counted with its value, which is swallowed next.
      complete();
      passing_ = true;
      skip_next_ = true;
      return true;
    }
    const bool skip_next = awaiting_key() && scalar.text.size() % 2 == 0;
    complete();
    skip_next_ = skip_next;
    return formatter_.on_scalar(scalar);
  }
  bool on_alias(const reader::Alias& alias) {
    if (swallow_node()) return true;
    complete();
    return formatter_.on_alias(alias);
  }
  bool on_sequence_start(const reader::CollectionStart& start) {
    if (swallow_open()) return true;
    open_.push_back({false, true});
    return formatter_.on_sequence_start(start);
  }
  bool on_sequence_end() {
    if (swallow_close()) return true;
    open_.pop_back();
    complete();
    return formatter_.on_sequence_end();
  }
  bool on_mapping_start(const reader::CollectionStart& start) {
    if (swallow_open()) return true;
    open_.push_back({true, true});
    return formatter_.on_mapping_start(start);
  }
  bool on_mapping_end() {
    if (swallow_close()) return true;
    open_.pop_back();
    complete();
    return formatter_.on_mapping_end();
  }

  [[nodiscard]] bool skips_value() const { return skip_next_; }
  bool on_skipped_value(std::uint64_t nodes) {
    skip_next_ = false;
    skipped(nodes);
    return true;
  }
  [[nodiscard]] std::optional<std::string_view> kept_key() const {
    if (!kept_ || depth_ > 0 || skip_next_ || !awaiting_key()) {
      return std::nullopt;
    }
    return kept_;
  }
  bool on_skipped_entries(std::uint64_t nodes) {
    record(nodes, true);
    unread_entry_nodes_ += nodes;
    return true;
  }
  /// The nodes of the entries the reader passed over without events.
  [[nodiscard]] std::uint64_t unread_entry_nodes() const {
    return unread_entry_nodes_;
  }

  /// The events, and where in them which values were passed over.
  [[nodiscard]] std::string text() const {
    std::string out;
    std::size_t from = 0;
    for (const Skip& skip : skips_) {
      out.append(formatter_.text(), from, skip.at - from);
      out += (skip.entries ? "=PASS " : "=SKIP ") + std::to_string(skip.nodes) +
             "\n";
      from = skip.at;
    }
    out.append(formatter_.text(), from);
    return out;
  }

 private:
  struct Open {
    bool mapping;
    bool awaiting_key;
  };
  struct Skip {
    std::size_t at;
    std::uint64_t nodes;
    bool entries;  // whole entries, not one value
  };

  [[nodiscard]] bool awaiting_key() const {
    return !open_.empty() && open_.back().mapping && open_.back().awaiting_key;
  }
  // A node is complete at the place the innermost collection gave it.
  void complete() {
    skip_next_ = false;
    if (!open_.empty() && open_.back().mapping) {
      open_.back().awaiting_key = !open_.back().awaiting_key;
    }
  }
  // An entry of another plain key than the kept one, at its key.
  [[nodiscard]] bool passes(const reader::Scalar& key) const {
    return kept_ && !skip_next_ && awaiting_key() &&
           key.style == reader::ScalarStyle::plain && key.anchor.empty() &&
           key.tag.form == reader::TagForm::none && key.text != *kept_;
  }
  void skipped(std::uint64_t nodes) {
    if (passing_) {
      passing_ = false;
      record(nodes + 1, true);
    } else {
      record(nodes, false);
    }
    complete();
  }
  // Entries passed over one after another show as one stretch, however
  // the reader split them between its skims and its events.
  void record(std::uint64_t nodes, bool entries) {
    const std::size_t at = formatter_.text().size();
    if (entries && !skips_.empty() && skips_.back().at == at &&
        skips_.back().entries) {
      skips_.back().nodes += nodes;
      return;
    }
    skips_.push_back({at, nodes, entries});
  }
  // The value to pass over came as events: counted, not shown.
  bool swallow_node() {
    if (depth_ > 0) {
      ++nodes_;
      return true;
    }
    if (!skip_next_) return false;
    skipped(1);
    return true;
  }
  bool swallow_open() {
    if (depth_ == 0 && !skip_next_) return false;
    skip_next_ = false;
    ++depth_;
    ++nodes_;
    return true;
  }
  bool swallow_close() {
    if (depth_ == 0) return false;
    if (--depth_ == 0) {
      skipped(nodes_);
      nodes_ = 0;
    }
    return true;
  }

  tools::EventFormatter formatter_;
  std::vector<Open> open_;
  std::vector<Skip> skips_;
  std::optional<std::string_view> kept_;
  bool skip_next_ = false;  // the next node is a value to pass over
  bool passing_ = false;    // that value's entry is passed over whole
  std::uint64_t unread_entry_nodes_ = 0;
  std::size_t depth_ = 0;  // open collections being swallowed
  std::uint64_t nodes_ = 0;
};

}  // namespace qelt::testing
