// The reader's parser: a pull parser over one input text that yields one
// event per call to next(); read_stream (reader.h) hands them to a handler.
// Borrows the input, which must outlive it; owns its stacks and scratch text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "yaml/events.h"

namespace qelt::yaml {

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
};

class Parser {
 public:
  explicit Parser(std::string_view input);

  /// The next event; after stream_end or failed it keeps giving that.
  [[nodiscard]] EventKind next();

  // What the last event carries; valid until the next call to next().
  [[nodiscard]] const DocumentStart& document_start() const {
    return doc_start_;
  }
  [[nodiscard]] const DocumentEnd& document_end() const { return doc_end_; }
  [[nodiscard]] const Scalar& scalar() const { return scalar_; }
  [[nodiscard]] const Alias& alias() const { return alias_; }
  [[nodiscard]] const CollectionStart& collection() const {
    return collection_;
  }
  [[nodiscard]] const ReadFailure& failure() const { return failure_; }
  /// The place of the last event, for a handler that stops the read there.
  [[nodiscard]] Mark last_mark() const { return last_mark_; }

 private:
  std::string_view input_;
  bool started_ = false;
  bool ended_ = false;
  DocumentStart doc_start_;
  DocumentEnd doc_end_;
  Scalar scalar_;
  Alias alias_;
  CollectionStart collection_;
  ReadFailure failure_;
  Mark last_mark_;
};

}  // namespace qelt::yaml
