// The stream's account of a search: piece results taken in input order,
// the alias allowance counted on across them and the matches' text held
// within the output budget. Made by search_input; fed by it or the workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/piece_search.h"
#include "app/search.h"
#include "base/failure.h"
#include "document/match.h"

namespace qelt::app::search_detail {

// Takes piece results in input order and keeps the stream's account: the
// alias allowance, and the matches' text within the output budget.
class InOrder {
 public:
  explicit InOrder(SearchShared& shared)
      : shared_(shared), query_(shared.query) {}

  /// A result of a piece read alone from an empty account, in any order.
  /// A failure waits its turn too: the first one in the stream is told,
  /// at its place in the stream, whatever the order pieces ended in.
  void take_alone(PieceResult result);

  /// Searches the next piece here, counting on from the stream's account.
  void search_next(Part piece);

  /// After the last piece, input_bytes in all: the matches held back for
  /// the budget are rendered now that it is known.
  void finish(std::uint64_t input_bytes);

  [[nodiscard]] bool failed() const { return failure_.has_value(); }
  [[nodiscard]] SearchOutcome outcome() &&;

 private:
  // The matches of one piece: their text, or the piece itself while the
  // budget is not known to allow them.
  struct Segment {
    std::vector<std::string> matches;
    std::optional<Part> piece;
    std::vector<document::MatchSpan> spans;  // the matches' bytes in piece
  };

  void fail(base::Failure failure);

  // A failure of the piece next in order, its place moved from the piece's
  // lines to the stream's. The alias allowance is told without a place:
  // read in pieces, it may be found past the alias that went over it.
  void fail_in_piece(base::Failure failure);
  void apply_alone(PieceResult result);
  void apply_counted(PieceResult result);

  // The text is held while all held so far fits the budget of the input
  // read so far, which the final budget can only exceed; past it, the
  // piece is held instead, which is smaller than its text would be.
  void take_matches(PieceResult& result);

  SearchShared& shared_;
  const SearchQuery& query_;
  std::map<std::size_t, PieceResult> waiting_;
  std::size_t next_ = 0;
  document::AliasTally tally_;
  std::vector<Segment> segments_;
  std::uint64_t held_bytes_ = 0;          // of the matches' text held
  std::uint64_t line_breaks_before_ = 0;  // in the pieces applied so far
  std::optional<base::Failure> failure_;
};

}  // namespace qelt::app::search_detail
