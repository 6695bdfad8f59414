#include "app/piece_search.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "base/utf8.h"
#include "pipin/boundaries.h"
#include "reader/refusals.h"

namespace qelt::app::search_detail {
namespace {

// The byte at offset, the first of text that is not UTF-8, as a failure.
base::Failure invalid_utf8_at(std::string_view text, std::size_t offset) {
  const base::TextPlace place = base::place_in(text, offset);
  return base::Failure(base::FailureKind::invalid_utf8,
                       "a byte that begins no UTF-8 character there",
                       place.line, place.column);
}

// How much of text, up to offset, is whole documents: up to the last place
// before offset where the pump could have cut it. The bytes from offset on
// are not looked at, so the lines that hold them are not taken as markers.
std::size_t documents_before(std::string_view text, std::size_t offset) {
  pipin::BoundaryScanner scanner;
  scanner.scan(text.substr(0, offset), false);
  return scanner.last_cut();
}

// Scans documents, whole documents of the stream, for the query's matches,
// the alias allowance counted on from tally. When followed, the stream
// goes on after them with a line of its own, which a read of the whole
// stream meets where this one meets the end: a refusal of what the end
// left open is told as that line's.
document::MatchScan scan_documents(std::string_view documents, bool followed,
                                   const SearchQuery& query,
                                   document::AliasTally& tally) {
  document::MatchScan found = document::scan_matches(documents, query.segments,
                                                     query.search_value, tally);
  if (!found.failure || !followed) return found;
  const reader::Refusal at_marker = reader::refusal_at_marker(found.refusal);
  if (at_marker == reader::Refusal::none) return found;
  const base::TextPlace next_line = base::place_in(documents, documents.size());
  found.refusal = at_marker;
  found.failure = base::Failure(found.failure->kind,
                                std::string(reader::refusal_text(at_marker)),
                                next_line.line, next_line.column);
  return found;
}

}  // namespace

PieceBytes::~PieceBytes() {
  try {
    source_.recycle(std::move(text_));
  } catch (...) {
    // Not kept for reuse: the buffer is freed instead.
  }
}

Part whole_part(pipin::Piece piece, pipin::PieceSource& source) {
  Part part;
  part.size = piece.text.size();
  part.index = piece.index;
  part.end = piece.end;
  part.followed_by_document = piece.followed_by_document;
  part.bytes =
      std::make_shared<const PieceBytes>(std::move(piece.text), source);
  return part;
}

std::optional<RenderedMatches> render_within(
    const document::DocumentList& matches, std::uint64_t budget) {
  RenderedMatches rendered(budget);
  for (const document::Node* root : matches.roots()) {
    if (!rendered.try_add(*root)) return std::nullopt;
  }
  return rendered;
}

PieceResult search_piece(Part piece, const document::AliasTally& tally,
                         SearchShared& shared) {
  const SearchQuery& query = shared.query;
  PieceResult result;
  result.index = piece.index;
  result.end = piece.end;
  const std::string_view text = piece.text();
  // A byte that is not UTF-8 is a failure where it stands in the stream:
  // the documents before it are read, and a fault of theirs comes first.
  // Pieces are whole lines, so checking pieces checks lines.
  std::string_view documents = text;
  bool followed = piece.followed_by_document;
  std::optional<base::Failure> not_utf8;
  if (!base::is_valid_utf8(text)) {
    const std::size_t offset = base::valid_utf8_prefix(text);
    not_utf8 = invalid_utf8_at(text, offset);
    documents = text.substr(0, documents_before(text, offset));
    followed = true;
  }
  result.tally = tally;
  document::MatchScan found =
      scan_documents(documents, followed, query, result.tally);
  if (!found.failure && not_utf8) found.failure = std::move(not_utf8);
  if (found.failure) {
    result.failure = *found.failure;
    if (result.failure.kind == base::FailureKind::alias_budget) {
      result.outcome = PieceOutcome::over_allowance;
      result.kept = std::move(piece);
      return result;
    }
    // Kept: read from the stream's account, an alias may go over the
    // allowance before the read gets this far.
    result.outcome = PieceOutcome::failed;
    result.kept = std::move(piece);
    return result;
  }
  result.line_breaks = found.line_breaks;
  if (found.spans.empty()) return result;
  // The documents are views of the piece: built from their own bytes and
  // rendered while it is here, and the piece kept until the budget is
  // known to allow what was rendered.
  result.has_matches = true;
  result.spans = std::move(found.spans);
  // What was rendered before counts against the budget: the text held at
  // once stays near it, however many pieces are rendered side by side.
  // Too little here only holds the piece back for the end.
  const std::uint64_t budget = output_budget(piece.end);
  const std::uint64_t before = std::min(shared.rendered.load(), budget);
  const document::LoadResult built = document::build_matches(
      text, result.spans, query.segments, query.search_value);
  if (!built.ok()) {
    result.outcome = PieceOutcome::failed;
    result.failure = built.failure();
    return result;
  }
  std::optional<RenderedMatches> rendered =
      render_within(built.documents(), budget - before);
  if (rendered) {
    shared.rendered += rendered->size();
    result.rendered_whole = true;
    result.rendered_bytes = rendered->size();
    result.matches = std::move(*rendered).take_blocks();
  }
  result.kept = std::move(piece);
  return result;
}

PieceResult failed_piece(std::size_t index, base::FailureKind kind,
                         std::string detail) {
  PieceResult result;
  result.index = index;
  result.outcome = PieceOutcome::failed;
  result.failure = base::Failure(kind, std::move(detail));
  return result;
}

PieceResult search_alone(Part piece, SearchShared& shared) {
  const std::size_t index = piece.index;
  try {
    return search_piece(std::move(piece), {}, shared);
  } catch (const std::bad_alloc&) {
    return failed_piece(index, base::FailureKind::out_of_memory, "");
  } catch (const std::exception& error) {
    return failed_piece(index, base::FailureKind::internal, error.what());
  }
}

}  // namespace qelt::app::search_detail
