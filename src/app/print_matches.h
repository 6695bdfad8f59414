// Prints the matched documents, the program's one real output: each written
// by a DocumentWriter into its own buffer and printed with one "\n" after
// it. Called by the run sequence; only reads the documents.
#pragma once

#include <span>

#include "document/node.h"

namespace qelt::app {

/// Prints each document in order as one print of its text and "\n". A
/// failed write, of the writer or to standard output, is a composed stop;
/// what was printed before it stays printed.
void print_matches(std::span<const document::Node* const> documents);

}  // namespace qelt::app
