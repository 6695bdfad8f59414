// What the YAML reader tells its handler: the events of a stream, with
// texts as views that live as long as the event call (or, where the flag
// says so, as long as the input).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "reader/refusals.h"

namespace qelt::reader {

enum class ScalarStyle : std::uint8_t {
  plain,
  single_quoted,
  double_quoted,
  literal,
  folded,
};

enum class TagForm : std::uint8_t {
  none,       // no tag
  shorthand,  // handle and suffix as written: "!"/"!!"/"!name!" and "foo"
  verbatim,   // "!<...>": suffix is the text inside the brackets, no handle
};

/// A tag exactly as written, '%' escapes of the suffix left undecoded. The
/// non-specific tag "!" alone is a shorthand with handle "!" and an empty
/// suffix.
struct Tag {
  TagForm form = TagForm::none;
  std::string_view handle;
  std::string_view suffix;
};

/// A place in the input: byte offset, 1-based line and column.
struct Mark {
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

struct TagDirective {
  std::string_view handle;
  std::string_view prefix;
};

struct DocumentStart {
  bool explicit_start = false;  // "---" was written
  std::span<const TagDirective> tag_directives;
  Mark mark;
};

struct DocumentEnd {
  bool explicit_end = false;  // "..." was written
  Mark mark;
};

struct Scalar {
  std::string_view text;       // after quoting, escapes and folding
  bool text_in_input = false;  // text is a view into the input itself
  ScalarStyle style = ScalarStyle::plain;
  std::string_view anchor;  // empty: none
  Tag tag;
  Mark mark;
};

struct Alias {
  std::string_view anchor;
  Mark mark;
};

struct CollectionStart {
  std::string_view anchor;  // empty: none
  Tag tag;
  bool flow = false;
  Mark mark;
};

/// A reader failure: malformed input, the nesting limit, or a handler that
/// asked to stop (stopped_by_handler, with the handler's own kind and
/// reason). line is 1-based in the text read, column 1-based in characters;
/// offset is the byte where it stopped.
struct ReadFailure {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string message;
  bool stopped_by_handler = false;
  base::FailureKind kind = base::FailureKind::malformed_input;
  std::uint64_t offset = 0;
  Refusal refusal = Refusal::none;  // which rule, when the reader refused
};

}  // namespace qelt::reader
