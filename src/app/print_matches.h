// Prints the matched documents, the program's one real output: each written
// by a DocumentWriter into its own text, with one "\n" after it. Called by
// the run sequence, and by the search's workers to render their matches;
// only reads the documents.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "document/node.h"

namespace qelt::app {

/// The text one matched document prints as, "\n" included; nullopt when
/// the writer refused it.
[[nodiscard]] std::optional<std::string> render_match(
    const document::Node& document);

/// Prints each rendered text in order, one print each. A failed write is a
/// composed stop; what was printed before it stays printed.
void print_rendered(std::span<const std::string> texts);

/// Renders and prints each document in order. A failed write, of the
/// writer or to standard output, is a composed stop; what was printed
/// before it stays printed.
void print_matches(std::span<const document::Node* const> documents);

}  // namespace qelt::app
