#include "app/print_matches.h"

#include "base/fatal_stop.h"
#include "base/standard_output.h"
#include "base/text_sink.h"
#include "writer/document_writer.h"

namespace qelt::app {

void print_matches(std::span<const document::Node* const> documents) {
  for (const document::Node* document : documents) {
    // A fresh buffer per document: a large match does not keep its memory
    // while the next one is written, and each match leaves in one print.
    base::OutputBuffer buffer;
    writer::DocumentWriter writer(buffer);
    if (writer.write_document(*document) != writer::WriteResult::ok) {
      base::stop_composed("writing a matched document failed");
    }
    buffer.text().push_back('\n');
    base::print_or_stop(buffer.text());
  }
}

}  // namespace qelt::app
