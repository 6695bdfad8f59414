#include "app/print_matches.h"

#include <string>

#include "base/fatal_stop.h"
#include "base/standard_output.h"
#include "writer/document_writer.h"

namespace qelt::app {

void RenderedMatches::add(const document::Node& document) {
  writer::DocumentWriter writer(text_);
  if (writer.write_document(document) != writer::WriteResult::ok ||
      !text_.append("\n")) {
    base::stop_composed("the matched documents exceed the output budget");
  }
}

void RenderedMatches::print() const {
  for (const std::string& block : text_.blocks()) base::print_or_stop(block);
}

void print_matches(std::span<const document::Node* const> documents,
                   std::uint64_t budget) {
  RenderedMatches rendered(budget);
  for (const document::Node* document : documents) rendered.add(*document);
  rendered.print();
}

}  // namespace qelt::app
