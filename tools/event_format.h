// Prints reader events in the yaml-test-suite's event notation (+STR, =VAL
// :text, -DOC ...), one line per event. A reader handler used by yaml-events,
// the suite runner's tool and the fuzz targets; owns the text it builds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/events.h"

namespace qelt::tools {

/// Appends text with the notation's escapes: \\, \0, \a, \b, \t, \n, \v,
/// \f, \r, \e; other control bytes as \xHH; all else, UTF-8 too, unchanged.
void append_escaped(std::string& out, std::string_view text);

/// The tag as the notation shows it, brackets included: "!!x" becomes
/// <tag:yaml.org,2002:x>, a handle named by a directive takes its prefix,
/// "!" gives <!x>; %XX escapes in a resolved suffix are decoded. A named
/// handle that no directive defines stays as written: <!name!x>.
[[nodiscard]] std::string resolve_tag(
    const reader::Tag& tag, std::span<const reader::TagDirective> directives);

/// What each line holds: the notation alone, or after it also the event's
/// place (" @offset:line:column") and, for a scalar, whether its text is a
/// view into the input (" in-input") or was built (" built"), for tests
/// that must see two reads agree on more than the notation shows.
enum class Detail : std::uint8_t { notation, with_places };

/// A reader handler that appends every event as one line to text().
class EventFormatter {
 public:
  explicit EventFormatter(Detail detail = Detail::notation) : detail_(detail) {}

  bool on_stream_start() { return put("+STR"); }
  bool on_stream_end() { return put("-STR"); }
  bool on_document_start(const reader::DocumentStart& start);
  bool on_document_end(const reader::DocumentEnd& end);
  bool on_scalar(const reader::Scalar& scalar);
  bool on_alias(const reader::Alias& alias);
  bool on_sequence_start(const reader::CollectionStart& start);
  bool on_sequence_end() { return put("-SEQ"); }
  bool on_mapping_start(const reader::CollectionStart& start);
  bool on_mapping_end() { return put("-MAP"); }

  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  bool put(std::string_view line);
  bool put(std::string_view line, const reader::Mark& mark);
  void append_properties(std::string_view anchor, const reader::Tag& tag);

  Detail detail_;
  std::string text_;
  // The current document's %TAG directives, kept past the event that
  // brought them: handles and prefixes alternate in owned_.
  std::vector<std::string> owned_;
  std::vector<reader::TagDirective> directives_;
};

}  // namespace qelt::tools
