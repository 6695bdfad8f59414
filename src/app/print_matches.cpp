/*
 * Renders matches into budgeted memory, and separately prints finished blocks.
 */
#include "app/print_matches.h"

#include <string>

#include "base/standard_output.h"
#include "writer/document_writer.h"

namespace qelt::app {

// The newline counts too: a document that exactly fills the budget returns false.
bool RenderedMatches::try_add(const document::Node& document) {
  writer::DocumentWriter writer(text_);
  return writer.write_document(document) == writer::WriteResult::ok &&
         text_.append("\n");
}

// A block may end mid-document, so nothing goes between blocks.
void print_rendered(std::span<const std::string> blocks) {
  for (const std::string& block : blocks) base::print_or_stop(block);
}

}  // namespace qelt::app
