// The YAML 1.2 reader: parses one whole input text into events delivered to
// a handler given as a template parameter, whose contract is the concept
// Handler below. Knows nothing of nodes.
//
// Where it is narrower than YAML 1.2: after a "..." line the next document
// must begin with "---" (directive lines may come first), and a "..." line
// before the first document is malformed; %YAML and %TAG are checked for
// their form only, so a named handle needs no %TAG; an alias must follow an
// anchor of its name in the same document. The 1024 characters YAML allows
// an implicit key bound only the keys that are flow collections.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "reader/events.h"
#include "reader/limits.h"
#include "reader/parser.h"

namespace qelt::reader {

/// What read_stream calls, one member per event. Each returns true to go
/// on, false to stop the read, which then fails with stopped_by_handler; a
/// handler that stops may say why with optional members
///   std::string stop_reason() const;
///   base::FailureKind stop_kind() const;
/// which then become the failure's message and kind.
template <class H>
concept Handler = requires(H& handler, const DocumentStart& document_start,
                           const DocumentEnd& document_end,
                           const Scalar& scalar, const Alias& alias,
                           const CollectionStart& collection) {
  { handler.on_stream_start() } -> std::same_as<bool>;
  { handler.on_stream_end() } -> std::same_as<bool>;
  { handler.on_document_start(document_start) } -> std::same_as<bool>;
  { handler.on_document_end(document_end) } -> std::same_as<bool>;
  { handler.on_scalar(scalar) } -> std::same_as<bool>;
  { handler.on_alias(alias) } -> std::same_as<bool>;
  { handler.on_sequence_start(collection) } -> std::same_as<bool>;
  { handler.on_sequence_end() } -> std::same_as<bool>;
  { handler.on_mapping_start(collection) } -> std::same_as<bool>;
  { handler.on_mapping_end() } -> std::same_as<bool>;
};

/// A handler that may not need the value of a block mapping's key: after
/// the key's event it says so with skips_value(), and when the reader can
/// pass over that value without events (a block collection of plain lines,
/// or a value that ends the key's line, checked as reading it would) it
/// calls on_skipped_value with the value's node count in place of the
/// value's events.
template <class H>
concept SkippingHandler = Handler<H> &&
    requires(H& handler, std::uint64_t nodes) {
  { handler.skips_value() } -> std::same_as<bool>;
  { handler.on_skipped_value(nodes) } -> std::same_as<bool>;
};

/// A handler that may not need most entries of a block mapping: when the
/// mapping awaits its next key, kept_key() gives nullopt to read the
/// entries, or the one key whose entries it needs; the reader may then pass
/// over entries whose key is plain text other than that one, with no anchor
/// or tag, and whose value holds none (lines the fast paths read), calling
/// on_skipped_entries with their node count in place of their events,
/// before the event that follows them.
template <class H>
concept EntrySkippingHandler = Handler<H> &&
    requires(H& handler, std::uint64_t nodes) {
  { handler.kept_key() } -> std::same_as<std::optional<std::string_view>>;
  { handler.on_skipped_entries(nodes) } -> std::same_as<bool>;
};

/// Reads all of input; nullopt on success, else the failure.
template <Handler H>
[[nodiscard]] std::optional<ReadFailure> read_stream(
    std::string_view input, H& handler, FastPaths fast_paths = FastPaths::on);

/// As above, with the caller's parser, which can then tell what it read.
template <Handler H>
[[nodiscard]] std::optional<ReadFailure> read_stream(Parser& parser,
                                                     H& handler);

namespace detail {

template <Handler H>
[[nodiscard, gnu::always_inline]] inline bool deliver_by_switch(
    EventKind kind, const Parser& parser, H& handler) {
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
    case EventKind::none:
      break;
  }
  return false;
}

// The events most documents give told apart one test at a time, as
// read_skipping does, and a value read with its key handed on at once;
// the rest by the switch.
template <Handler H>
[[nodiscard, gnu::always_inline]] inline bool deliver_common(EventKind kind,
                                                             Parser& parser,
                                                             H& handler) {
  if (kind == EventKind::scalar) {
    if (!handler.on_scalar(parser.scalar())) return false;
    return !parser.take_value_with_key() || handler.on_scalar(parser.scalar());
  }
  if (kind == EventKind::mapping_end) return handler.on_mapping_end();
  if (kind == EventKind::mapping_start) {
    return handler.on_mapping_start(parser.collection());
  }
  return deliver_by_switch(kind, parser, handler);
}

template <class H>
[[nodiscard]] ReadFailure stopped_by(const H& handler, std::string_view input,
                                     Mark mark) {
  // A mark's column counts bytes; the user counts characters.
  const std::string_view before =
      input.substr(mark.offset - (mark.column - 1), mark.column - 1);
  ReadFailure failure{
      mark.line, base::count_characters(before) + 1, "stopped by the handler",
      true,      base::FailureKind::internal,        mark.offset};
  if constexpr (requires { std::string(handler.stop_reason()); }) {
    failure.message = std::string(handler.stop_reason());
  }
  if constexpr (requires { base::FailureKind(handler.stop_kind()); }) {
    failure.kind = handler.stop_kind();
  }
  return failure;
}

// read_stream for a handler that passes over entries, as a search does.
// The events most documents give are told apart one test at a time, and
// only the rest by the switch: one jump through a table for every event
// is a branch that CPUs mostly mispredict, as the kinds take turns. What
// may be passed over next is asked only after the events inside a
// document, and skimmed nodes only after a pass the parser was asked for.
// Built apart for each setting of the fast paths, which never changes.
template <bool fast_paths, EntrySkippingHandler H>
std::optional<ReadFailure> read_skipping(Parser& parser, H& handler) {
  // Each turn ends by reading the next event; with the fast paths on,
  // straight from the fast path for the place when the turn knows it (a
  // mapping's next key, a document's root).
  const auto next = [&parser] {
    return fast_paths ? parser.next_with_fast_paths() : parser.next();
  };
  // The next key after a pass over entries, the nodes passed over told
  // before it; false when the handler stops there.
  const auto next_after_pass = [&parser, &handler](EventKind& kind) {
    kind = parser.next_at_key();
    const std::uint64_t nodes = parser.take_skimmed_nodes();
    return nodes == 0 || handler.on_skipped_entries(nodes);
  };
  EventKind kind = next();
  for (;;) {
    bool going = false;
    if (kind == EventKind::scalar) {
      going = handler.on_scalar(parser.scalar());
      // A value read with its key comes at once.
      if (going && parser.take_value_with_key()) {
        going = handler.on_scalar(parser.scalar());
      }
    } else if (kind == EventKind::mapping_start) {
      going = handler.on_mapping_start(parser.collection());
      // Most block mappings bring their first key: its entry may pass.
      if (fast_paths && going && parser.first_key_pending()) {
        const std::optional<std::string_view> kept = handler.kept_key();
        if (!kept || !parser.skim_first_entry(*kept)) {
          kind = next();
        } else if (!next_after_pass(kind)) {
          return stopped_by(handler, parser.input(), parser.last_mark());
        }
        continue;
      }
    } else if (kind == EventKind::mapping_end) {
      going = handler.on_mapping_end();
      // Most documents of a stream end so, and the next one begins at once.
      if (going && parser.ends_document_at_marker()) {
        if (!handler.on_document_end(parser.document_end())) {
          return stopped_by(handler, parser.input(), parser.last_mark());
        }
        parser.start_document_at_marker();
        if (!handler.on_document_start(parser.document_start())) {
          return stopped_by(handler, parser.input(), parser.last_mark());
        }
        kind = fast_paths ? parser.next_at_root() : parser.next();
        continue;
      }
    } else {
      if (kind == EventKind::failed) return parser.failure();
      going = deliver_by_switch(kind, parser, handler);
      // After the stream's and the documents' own events no collection
      // is open to pass over.
      if (going && kind <= EventKind::document_end) {
        if (kind == EventKind::stream_end) return std::nullopt;
        kind = next();
        continue;
      }
    }
    if (!going) {
      return stopped_by(handler, parser.input(), parser.last_mark());
    }
    if constexpr (!fast_paths) {
      kind = next();
      continue;
    }
    using Place = Parser::SkimPlace;
    Place place = parser.skim_place_in_document();
    if constexpr (SkippingHandler<H>) {
      if (place == Place::value && kind == EventKind::scalar &&
          handler.skips_value()) {
        if (const std::optional<std::uint64_t> nodes =
                parser.skim_key_value()) {
          if (!handler.on_skipped_value(*nodes)) {
            return stopped_by(handler, parser.input(), parser.last_mark());
          }
          place = Place::entries;
        }
      }
    }
    // A mapping's start that brought its first key was taken above.
    if (place == Place::value) {
      kind = parser.next_at_value();
    } else if (place != Place::entries) {
      kind = next();
    } else if (const std::optional<std::string_view> kept =
                   handler.kept_key()) {
      parser.skim_entries(*kept);
      if (!next_after_pass(kind)) {
        return stopped_by(handler, parser.input(), parser.last_mark());
      }
    } else {
      kind = parser.next_at_key();
    }
  }
}

}  // namespace detail

template <Handler H>
std::optional<ReadFailure> read_stream(Parser& parser, H& handler) {
  if constexpr (EntrySkippingHandler<H>) {
    if (parser.fast_paths_on())
      return detail::read_skipping<true>(parser, handler);
    return detail::read_skipping<false>(parser, handler);
  } else {
    for (;;) {
      const EventKind kind = parser.next();
      if (kind == EventKind::failed) return parser.failure();
      if (!detail::deliver_common(kind, parser, handler)) {
        return detail::stopped_by(handler, parser.input(), parser.last_mark());
      }
      // After the stream's and the documents' own events no collection is
      // open to pass over.
      if (kind <= EventKind::document_end) {
        if (kind == EventKind::stream_end) return std::nullopt;
        continue;
      }
      if constexpr (SkippingHandler<H>) {
        if (parser.skim_place() == Parser::SkimPlace::value &&
            kind == EventKind::scalar && handler.skips_value()) {
          if (const std::optional<std::uint64_t> nodes =
                  parser.skim_key_value()) {
            if (!handler.on_skipped_value(*nodes)) {
              return detail::stopped_by(handler, parser.input(),
                                        parser.last_mark());
            }
          }
        }
      }
    }
  }
}

template <Handler H>
std::optional<ReadFailure> read_stream(std::string_view input, H& handler,
                                       FastPaths fast_paths) {
  Parser parser(input, fast_paths);
  return read_stream(parser, handler);
}

}  // namespace qelt::reader
