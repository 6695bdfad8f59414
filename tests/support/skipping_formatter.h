// A reader handler that passes over the values of some keys, for checking
// the reader's skim against a read of every node: each passed-over value
// shows as "=SKIP nodes" in place of its events, whether the reader passed
// over it unread or delivered its events, which are then swallowed here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/events.h"
#include "tools/event_format.h"

namespace qelt::testing {

class SkippingFormatter {
 public:
  /// Passes over the value of every key whose text has an even length.
  explicit SkippingFormatter(tools::Detail detail = tools::Detail::with_places)
      : formatter_(detail) {}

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

  /// The events, and where in them which values were passed over.
  [[nodiscard]] std::string text() const {
    std::string out;
    std::size_t from = 0;
    for (const Skip& skip : skips_) {
      out.append(formatter_.text(), from, skip.at - from);
      out += "=SKIP " + std::to_string(skip.nodes) + "\n";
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
  void skipped(std::uint64_t nodes) {
    skips_.push_back({formatter_.text().size(), nodes});
    complete();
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
  bool skip_next_ = false;  // the next node is a value to pass over
  std::size_t depth_ = 0;   // open collections being swallowed
  std::uint64_t nodes_ = 0;
};

}  // namespace qelt::testing
