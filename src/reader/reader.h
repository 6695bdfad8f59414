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
// A handler that stops may say why with an optional member
//   std::string stop_reason() const;
// which then becomes the failure's message.
//
// Where it is narrower than YAML 1.2: after a "..." line the next document
// must begin with "---" (directive lines may come first), and a "..." line
// before the first document is malformed; %YAML and %TAG are checked for
// their form only, so a named handle needs no %TAG; an alias must follow an
// anchor of its name in the same document. The 1024 characters YAML allows
// an implicit key bound only the keys that are flow collections.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "reader/events.h"
#include "reader/parser.h"

namespace qelt::reader {

/// Nesting deeper than this many collections is a reader failure.
inline constexpr std::size_t max_nesting_depth = 10000;

/// Reads all of input; nullopt on success, else the failure.
template <class Handler>
[[nodiscard]] std::optional<ReadFailure> read_stream(std::string_view input,
                                                     Handler& handler);

namespace detail {

template <class Handler>
[[nodiscard]] bool deliver(EventKind kind, const Parser& parser,
                           Handler& handler) {
  switch (kind) {
    case EventKind::stream_start:
      return handler.on_stream_start();
    case EventKind::stream_end:
      return handler.on_stream_end();
    case EventKind::document_start:
      return handler.on_document_start(parser.document_start());
    case EventKind::document_end:
      return handler.on_document_end(parser.document_end());
    case EventKind::scalar:
      return handler.on_scalar(parser.scalar());
    case EventKind::alias:
      return handler.on_alias(parser.alias());
    case EventKind::sequence_start:
      return handler.on_sequence_start(parser.collection());
    case EventKind::sequence_end:
      return handler.on_sequence_end();
    case EventKind::mapping_start:
      return handler.on_mapping_start(parser.collection());
    case EventKind::mapping_end:
      return handler.on_mapping_end();
    case EventKind::failed:
      break;
  }
  return false;
}

template <class Handler>
[[nodiscard]] ReadFailure stopped_by(const Handler& handler, Mark mark) {
  ReadFailure failure{mark.line, mark.column, "stopped by the handler", true};
  if constexpr (requires { std::string(handler.stop_reason()); }) {
    failure.message = std::string(handler.stop_reason());
  }
  return failure;
}

}  // namespace detail

template <class Handler>
std::optional<ReadFailure> read_stream(std::string_view input,
                                       Handler& handler) {
  Parser parser(input);
  for (;;) {
    const EventKind kind = parser.next();
    if (kind == EventKind::failed) return parser.failure();
    if (!detail::deliver(kind, parser, handler)) {
      return detail::stopped_by(handler, parser.last_mark());
    }
    if (kind == EventKind::stream_end) return std::nullopt;
  }
}

}  // namespace qelt::reader
