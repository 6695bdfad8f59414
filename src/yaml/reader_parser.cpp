/*
 * Opens with stream_start, then gives stream_end for input of only blanks and line breaks, or
 * failed with its reason for any other text.
 */
#include "yaml/reader_parser.h"

namespace qelt::yaml {

Parser::Parser(std::string_view input) : input_(input) {}

EventKind Parser::next() {
  if (!started_) {
    started_ = true;
    return EventKind::stream_start;
  }
  if (input_.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    ended_ = true;
    return EventKind::stream_end;
  }
  failure_ = ReadFailure{1, 1, "documents are not read yet", false};
  return EventKind::failed;
}

}  // namespace qelt::yaml
