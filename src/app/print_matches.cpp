#include "app/print_matches.h"

#include <string>

#include "base/fatal_stop.h"
#include "base/standard_output.h"
#include "writer/document_writer.h"

namespace qelt::app {

bool RenderedMatches::try_add(const document::Node& document) {
  writer::DocumentWriter writer(text_);
  return writer.write_document(document) == writer::WriteResult::ok &&
         text_.append("\n");
}

void RenderedMatches::add(const document::Node& document) {
  if (!try_add(document)) {
    base::stop_composed("the matched documents exceed the output budget");
  }
}

void RenderedMatches::print() const {
  print_rendered(text_.blocks());
}

void print_rendered(std::span<const std::string> blocks) {
  for (const std::string& block : blocks) base::print_or_stop(block);
}

void print_matches(std::span<const document::Node* const> documents,
                   std::uint64_t budget) {
  RenderedMatches rendered(budget);
  for (const document::Node* document : documents) rendered.add(*document);
  rendered.print();
}

}  // namespace qelt::app
