/*
 * Turns piece results, which may arrive in any order, into one account of the stream and one
 * ordered list of matches. Results searched alone wait in a map until their index is next, while
 * search_next searches from the running tally directly. Both routes end in take_matches, which
 * holds either rendered text or the piece to render later. finish must run after the last piece
 * and before outcome, since it turns held pieces into text.
 */
#include "app/in_order.h"

#include <cassert>
#include <string>
#include <utility>

#include "app/print_matches.h"
#include "document/loader.h"

namespace qelt::app::search_detail {
namespace {

base::Failure output_budget_exceeded(std::uint64_t input_bytes) {
  return base::Failure(base::FailureKind::output_budget,
                       "the matched documents need more than the " +
                           std::to_string(output_budget(input_bytes)) +
                           " bytes allowed for this input (64 MiB, and 64 "
                           "more for each input byte)");
}

}  // namespace

// With arrivals 2, 0, 1, result 2 waits, 0 is applied at once, and 1 then releases 2 as well.
void InOrder::take_alone(PieceResult result) {
  waiting_.emplace(result.index, std::move(result));
  for (auto next = waiting_.find(next_); next != waiting_.end();
       next = waiting_.find(next_)) {
    PieceResult ready = std::move(next->second);
    waiting_.erase(next);
    ++next_;
    apply_alone(std::move(ready));
  }
}

void InOrder::search_next(Part piece) {
  assert(piece.index == next_);
  ++next_;
  apply_counted(search_piece(std::move(piece), tally_, shared_));
}

void InOrder::finish(std::uint64_t input_bytes) {
  if (failed()) return;
  // Cannot wrap below zero: held_bytes_ was only raised within the budget of a shorter or equal
  // input.
  std::uint64_t left = output_budget(input_bytes) - held_bytes_;
  for (Segment& segment : segments_) {
    if (!segment.piece) continue;
    const document::LoadResult loaded =
        document::build_matches(segment.piece->text(), segment.spans,
                                query_.segments, query_.search_value);
    std::optional<RenderedMatches> rendered;
    if (loaded.ok()) rendered = render_within(loaded.documents(), left);
    if (!rendered) {
      fail(output_budget_exceeded(input_bytes));
      return;
    }
    left -= rendered->size();
    segment.matches = std::move(*rendered).take_blocks();
    // Drops this segment's share of the piece's bytes before the next segment is rendered.
    segment.piece.reset();
  }
}

SearchOutcome InOrder::outcome() && {
  SearchOutcome outcome;
  outcome.failure = std::move(failure_);
  // A failure anywhere in the stream means no matches are handed out, even those already rendered.
  if (outcome.failure) return outcome;
  for (Segment& segment : segments_) {
    for (std::string& block : segment.matches) {
      outcome.matches.push_back(std::move(block));
    }
  }
  return outcome;
}

void InOrder::fail(base::Failure failure) {
  if (!failure_) failure_ = std::move(failure);
}

void InOrder::fail_in_piece(base::Failure failure) {
  if (failure.kind == base::FailureKind::alias_budget) {
    failure.line = 0;
    failure.column = 0;
  }
  if (failure.line > 0) failure.line += line_breaks_before_;
  fail(std::move(failure));
}

void InOrder::apply_alone(PieceResult result) {
  if (failed()) return;
  if (result.outcome == PieceOutcome::failed) {
    // The failure one read of the whole stream would meet first: read
    // again from the account before the piece, unless nothing came
    // before it to count.
    if (result.kept && tally_.nodes_read > 0) {
      apply_counted(search_piece(std::move(*result.kept), tally_, shared_));
      return;
    }
    fail_in_piece(std::move(result.failure));
    return;
  }
  if (result.outcome == PieceOutcome::over_allowance) {
    // Read again now that the account before it is known: it may allow
    // more than an empty one did, or not.
    apply_counted(search_piece(std::move(*result.kept), tally_, shared_));
    return;
  }
  // The piece passed from an empty account, so it must still be checked against what the earlier
  // pieces used.
  if (!document::fits_after(tally_, result.tally)) {
    fail(base::Failure(base::FailureKind::alias_budget,
                       document::alias_allowance_exceeded()));
    return;
  }
  tally_ = document::followed_by(tally_, result.tally);
  line_breaks_before_ += result.line_breaks;
  take_matches(result);
}

void InOrder::apply_counted(PieceResult result) {
  if (failed()) return;
  if (result.outcome != PieceOutcome::ok) {
    fail_in_piece(std::move(result.failure));
    return;
  }
  // Replaced, not combined as in apply_alone: this search started from tally_, so its result
  // already includes the earlier pieces.
  tally_ = result.tally;
  line_breaks_before_ += result.line_breaks;
  take_matches(result);
}

void InOrder::take_matches(PieceResult& result) {
  if (!result.has_matches) return;
  // Added before the choice between text and piece, so a held piece keeps its place in the output
  // order.
  Segment& segment = segments_.emplace_back();
  if (result.rendered_whole &&
      held_bytes_ + result.rendered_bytes <= output_budget(result.end)) {
    held_bytes_ += result.rendered_bytes;
    segment.matches = std::move(result.matches);
    result.kept.reset();
    return;
  }
  segment.piece = std::move(result.kept);
  segment.spans = std::move(result.spans);
}
}  // namespace qelt::app::search_detail
