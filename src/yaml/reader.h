// The YAML 1.2 reader: parses one whole input text into events delivered to
// a handler given as a template parameter. Knows nothing of nodes.
//
// A Handler has these members; each returns true to go on, false to stop
// the read (which then fails with stopped_by_handler):
//   bool on_stream_start();
//   bool on_stream_end();
//   bool on_document_start(const DocumentStart&);
//   bool on_document_end(const DocumentEnd&);
//   bool on_scalar(const Scalar&);
//   bool on_alias(const Alias&);
//   bool on_sequence_start(const CollectionStart&);
//   bool on_sequence_end();
//   bool on_mapping_start(const CollectionStart&);
//   bool on_mapping_end();
#pragma once

#include <optional>
#include <string_view>

#include "yaml/events.h"

namespace qelt::yaml {

/// Nesting deeper than this many collections is a reader failure.
inline constexpr std::size_t max_nesting_depth = 10000;

/// Reads all of input; nullopt on success, else the failure.
template <class Handler>
[[nodiscard]] std::optional<ReadFailure> read_stream(std::string_view input,
                                                     Handler& handler);

}  // namespace qelt::yaml
