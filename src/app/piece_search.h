// The search of one piece of the input, on whichever thread: the piece's
// bytes and the parts it is cut into, what its search gives, and what the
// search's threads share. Used by the search's loop, InOrder and Workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/print_matches.h"
#include "app/search.h"
#include "base/failure.h"
#include "base/input_buffer.h"
#include "document/loader.h"
#include "document/match.h"
#include "pipin/pump.h"

namespace qelt::app::search_detail {

// The bytes of a piece of the input, shared by the parts it is searched
// in: given back to the source when the last part is done with them.
class PieceBytes {
 public:
  PieceBytes(base::InputBuffer text, pipin::PieceSource& source)
      : text_(std::move(text)), source_(source) {}
  PieceBytes(const PieceBytes&) = delete;
  PieceBytes& operator=(const PieceBytes&) = delete;
  ~PieceBytes();

  [[nodiscard]] std::string_view view() const { return text_.view(); }

 private:
  base::InputBuffer text_;
  pipin::PieceSource& source_;
};

// Whole documents of the input, searched as one: a piece as the pump
// handed it over, or a part of one cut here, which reads alone as it reads
// in the stream. Parts of a piece share its bytes, so a cut copies none.
struct Part {
  std::shared_ptr<const PieceBytes> bytes;
  std::size_t from = 0;  // the part's bytes in bytes
  std::size_t size = 0;
  std::size_t index = 0;
  std::uint64_t end = 0;  // bytes of input up to the part's end
  bool followed_by_document = false;

  [[nodiscard]] std::string_view text() const {
    return bytes->view().substr(from, size);
  }
};

// The whole of piece as one part.
[[nodiscard]] Part whole_part(pipin::Piece piece, pipin::PieceSource& source);

enum class PieceOutcome {
  ok,
  failed,
  // Copies went past what the piece alone allowed; what came before may
  // allow more.
  over_allowance,
};

struct PieceResult {
  std::size_t index = 0;
  PieceOutcome outcome = PieceOutcome::ok;
  base::Failure failure;          // its place counted within the piece
  std::uint64_t line_breaks = 0;  // of the piece, when it loaded
  document::AliasTally tally;     // counted on from the one given
  bool has_matches = false;
  // The matches' text, when it fits the output budget of the input up to
  // the piece's end; the final budget, of the whole input, may allow more.
  bool rendered_whole = false;
  std::uint64_t rendered_bytes = 0;
  std::vector<std::string> matches;
  std::uint64_t end = 0;  // bytes of input up to the piece's end
  // Failed in loading, over_allowance, or matches: to read it again if need
  // be.
  std::optional<Part> kept;
  std::vector<document::MatchSpan> spans;  // the matches' bytes in kept
};

// What the search's threads share: the query, the source the pieces come
// from and go back to, and the bytes of matches' text rendered so far.
struct SearchShared {
  const SearchQuery& query;
  pipin::PieceSource& source;
  // The workers read the source themselves once they take its pieces.
  bool workers_read = false;
  std::atomic<std::uint64_t> rendered{0};
};

// Renders the matches of a piece into at most budget bytes; nullopt when
// they need more.
[[nodiscard]] std::optional<RenderedMatches> render_within(
    const document::DocumentList& matches, std::uint64_t budget);

// Checks, loads and matches one piece, the alias allowance counted on from
// tally, and renders its matches. The piece's bytes go back to the source
// unless it is kept.
[[nodiscard]] PieceResult search_piece(Part piece,
                                       const document::AliasTally& tally,
                                       SearchShared& shared);

[[nodiscard]] PieceResult failed_piece(std::size_t index,
                                       base::FailureKind kind,
                                       std::string detail);

// Searches a piece from an empty account, on whichever thread: running out
// of memory or any other fault is a failed piece, which InOrder tells in
// its turn, as for a piece that does not load.
[[nodiscard]] PieceResult search_alone(Part piece, SearchShared& shared);

}  // namespace qelt::app::search_detail
