#include "app/print_matches.h"

#include "base/fatal_stop.h"
#include "base/standard_output.h"
#include "base/text_sink.h"
#include "writer/document_writer.h"

namespace qelt::app {

std::optional<std::string> render_match(const document::Node& document) {
  base::OutputBuffer buffer;
  writer::DocumentWriter writer(buffer);
  if (writer.write_document(document) != writer::WriteResult::ok) {
    return std::nullopt;
  }
  buffer.text().push_back('\n');
  return std::move(buffer.text());
}

void print_rendered(std::span<const std::string> texts) {
  // Each match leaves in one print.
  for (const std::string& text : texts) base::print_or_stop(text);
}

void print_matches(std::span<const document::Node* const> documents) {
  for (const document::Node* document : documents) {
    // One text at a time: a large match does not keep its memory while the
    // next one is written.
    const std::optional<std::string> text = render_match(*document);
    if (!text) base::stop_composed("writing a matched document failed");
    base::print_or_stop(*text);
  }
}

}  // namespace qelt::app
