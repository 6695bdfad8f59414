#include "app/search.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "app/print_matches.h"
#include "base/input_buffer.h"
#include "base/utf8.h"
#include "document/loader.h"
#include "document/match.h"
#include "pipin/boundaries.h"
#include "pipin/channel.h"

namespace qelt::app {
namespace {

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
  std::optional<pipin::Piece> kept;
  std::vector<document::MatchSpan> spans;  // the matches' bytes in kept
};

// Renders the matches of a piece into at most budget bytes; nullopt when
// they need more.
std::optional<RenderedMatches> render_within(
    const document::DocumentList& matches, std::uint64_t budget) {
  RenderedMatches rendered(budget);
  for (const document::Node* root : matches.roots()) {
    if (!rendered.try_add(*root)) return std::nullopt;
  }
  return rendered;
}

// Where the first byte that is not UTF-8 is, in text.
base::Failure invalid_utf8_at(std::string_view text) {
  const base::TextPlace place =
      base::place_in(text, base::valid_utf8_prefix(text));
  return base::Failure(base::FailureKind::invalid_utf8,
                       "a byte that begins no UTF-8 character there",
                       place.line, place.column);
}

base::Failure output_budget_exceeded(std::uint64_t input_bytes) {
  return base::Failure(base::FailureKind::output_budget,
                       "the matched documents need more than the " +
                           std::to_string(output_budget(input_bytes)) +
                           " bytes allowed for this input (64 MiB, and 64 "
                           "more for each input byte)");
}

// What the search's threads share: the query, the source the pieces come
// from and go back to, and the bytes of matches' text rendered so far.
struct SearchShared {
  const SearchQuery& query;
  pipin::PieceSource& source;
  std::atomic<std::uint64_t> rendered{0};
};

// Checks, loads and matches one piece, the alias allowance counted on from
// tally, and renders its matches. The piece's buffer goes back to the
// source unless it is kept.
PieceResult search_piece(pipin::Piece piece, const document::AliasTally& tally,
                         SearchShared& shared) {
  const SearchQuery& query = shared.query;
  pipin::PieceSource& source = shared.source;
  PieceResult result;
  result.index = piece.index;
  result.end = piece.end;
  const std::string_view text = piece.text.view();
  // Pieces are whole lines, so checking pieces checks lines.
  if (!base::is_valid_utf8(text)) {
    result.outcome = PieceOutcome::failed;
    result.failure = invalid_utf8_at(text);
    source.recycle(std::move(piece.text));
    return result;
  }
  result.tally = tally;
  document::MatchScan found = document::scan_matches(
      text, query.segments, query.search_value, result.tally);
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
  if (found.spans.empty()) {
    source.recycle(std::move(piece.text));
    return result;
  }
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
    source.recycle(std::move(piece.text));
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

// Takes piece results in input order and keeps the stream's account: the
// alias allowance, and the matches' text within the output budget.
class InOrder {
 public:
  explicit InOrder(SearchShared& shared)
      : shared_(shared), query_(shared.query), source_(shared.source) {}

  /// A result of a piece read alone from an empty account, in any order.
  /// A failure waits its turn too: the first one in the stream is told,
  /// at its place in the stream, whatever the order pieces ended in.
  void take_alone(PieceResult result) {
    waiting_.emplace(result.index, std::move(result));
    for (auto next = waiting_.find(next_); next != waiting_.end();
         next = waiting_.find(next_)) {
      PieceResult ready = std::move(next->second);
      waiting_.erase(next);
      ++next_;
      apply_alone(std::move(ready));
    }
  }

  /// Searches the next piece here, counting on from the stream's account.
  void search_next(pipin::Piece piece) {
    assert(piece.index == next_);
    ++next_;
    apply_counted(search_piece(std::move(piece), tally_, shared_));
  }

  /// After the last piece, input_bytes in all: the matches held back for
  /// the budget are rendered now that it is known.
  void finish(std::uint64_t input_bytes) {
    if (failed()) return;
    std::uint64_t left = output_budget(input_bytes) - held_bytes_;
    for (Segment& segment : segments_) {
      if (!segment.piece) continue;
      const document::LoadResult loaded =
          document::build_matches(segment.piece->text.view(), segment.spans,
                                  query_.segments, query_.search_value);
      std::optional<RenderedMatches> rendered;
      if (loaded.ok()) rendered = render_within(loaded.documents(), left);
      if (!rendered) {
        fail(output_budget_exceeded(input_bytes));
        return;
      }
      left -= rendered->size();
      segment.matches = std::move(*rendered).take_blocks();
      source_.recycle(std::move(segment.piece->text));
      segment.piece.reset();
    }
  }

  [[nodiscard]] bool failed() const { return failure_.has_value(); }
  [[nodiscard]] SearchOutcome outcome() && {
    SearchOutcome outcome;
    outcome.failure = std::move(failure_);
    if (outcome.failure) return outcome;
    for (Segment& segment : segments_) {
      for (std::string& block : segment.matches) {
        outcome.matches.push_back(std::move(block));
      }
    }
    return outcome;
  }

 private:
  // The matches of one piece: their text, or the piece itself while the
  // budget is not known to allow them.
  struct Segment {
    std::vector<std::string> matches;
    std::optional<pipin::Piece> piece;
    std::vector<document::MatchSpan> spans;  // the matches' bytes in piece
  };

  void fail(base::Failure failure) {
    if (!failure_) failure_ = std::move(failure);
  }

  // A failure of the piece next in order, its place moved from the piece's
  // lines to the stream's. The alias allowance is told without a place:
  // read in pieces, it may be found past the alias that went over it.
  void fail_in_piece(base::Failure failure) {
    if (failure.kind == base::FailureKind::alias_budget) {
      failure.line = 0;
      failure.column = 0;
    }
    if (failure.line > 0) failure.line += line_breaks_before_;
    fail(std::move(failure));
  }

  void apply_alone(PieceResult result) {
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
    if (!document::fits_after(tally_, result.tally)) {
      fail(base::Failure(base::FailureKind::alias_budget,
                         document::alias_allowance_exceeded()));
      return;
    }
    tally_ = document::followed_by(tally_, result.tally);
    line_breaks_before_ += result.line_breaks;
    take_matches(result);
  }

  void apply_counted(PieceResult result) {
    if (failed()) return;
    if (result.outcome != PieceOutcome::ok) {
      fail_in_piece(std::move(result.failure));
      return;
    }
    tally_ = result.tally;
    line_breaks_before_ += result.line_breaks;
    take_matches(result);
  }

  // The text is held while all held so far fits the budget of the input
  // read so far, which the final budget can only exceed; past it, the
  // piece is held instead, which is smaller than its text would be.
  void take_matches(PieceResult& result) {
    if (!result.has_matches) return;
    Segment& segment = segments_.emplace_back();
    if (result.rendered_whole &&
        held_bytes_ + result.rendered_bytes <= output_budget(result.end)) {
      held_bytes_ += result.rendered_bytes;
      segment.matches = std::move(result.matches);
      source_.recycle(std::move(result.kept->text));
      return;
    }
    segment.piece = std::move(result.kept);
    segment.spans = std::move(result.spans);
  }

  SearchShared& shared_;
  const SearchQuery& query_;
  pipin::PieceSource& source_;
  std::map<std::size_t, PieceResult> waiting_;
  std::size_t next_ = 0;
  document::AliasTally tally_;
  std::vector<Segment> segments_;
  std::uint64_t held_bytes_ = 0;          // of the matches' text held
  std::uint64_t line_breaks_before_ = 0;  // in the pieces applied so far
  std::optional<base::Failure> failure_;
};

PieceResult failed_piece(std::size_t index, base::FailureKind kind,
                         std::string detail) {
  PieceResult result;
  result.index = index;
  result.outcome = PieceOutcome::failed;
  result.failure = base::Failure(kind, std::move(detail));
  return result;
}

// The worker threads, and the channels to and from them. A worker starts
// when a piece is handed out and no worker started so far is waiting for
// one, so a small input costs no threads, and an input that comes slower
// than the workers search it costs no more than keep up with it. Ending it
// stops and joins every worker: none outlives the search.
class Workers {
 public:
  Workers(std::size_t most, std::size_t window, SearchShared& shared)
      : most_(most), shared_(shared), work_(window), results_(window) {
    threads_.reserve(most);
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    work_.abandon();
    results_.abandon();
    for (std::thread& thread : threads_) thread.join();
  }

  /// Starts a worker when none is free for one more piece and more may
  /// start. False when none runs: the caller searches itself.
  [[nodiscard]] bool ready() {
    // Results not taken yet do not count: their workers are free.
    if (free_.load() <= 0 && threads_.size() < most_) {
      try {
        threads_.emplace_back([this] { work(); });
        free_ += 1;
      } catch (const std::exception&) {
        // Out of threads or of the memory for one: those running go on,
        // and the output is the same with fewer.
        most_ = threads_.size();
      }
    }
    return !threads_.empty();
  }
  [[nodiscard]] bool give(pipin::Piece piece) {
    free_ -= 1;
    return work_.send(std::move(piece));
  }
  [[nodiscard]] std::optional<PieceResult> wait_result() {
    return results_.receive();
  }
  [[nodiscard]] std::optional<PieceResult> ready_result() {
    return results_.try_receive();
  }

 private:
  void work() {
    for (;;) {
      std::optional<pipin::Piece> piece = work_.receive();
      if (!piece) return;
      const std::size_t index = piece->index;
      PieceResult result;
      try {
        result = search_piece(std::move(*piece), {}, shared_);
      } catch (const std::bad_alloc&) {
        // The main thread decides, as for any other failed piece.
        result = failed_piece(index, base::FailureKind::out_of_memory, "");
      } catch (const std::exception& error) {
        result = failed_piece(index, base::FailureKind::internal, error.what());
      }
      free_ += 1;
      if (!results_.send(std::move(result))) return;
    }
  }

  std::size_t most_;
  SearchShared& shared_;
  pipin::Channel<pipin::Piece> work_;
  pipin::Channel<PieceResult> results_;
  std::vector<std::thread> threads_;
  // Workers free for a piece less the pieces queued for them: a guess,
  // which errs only towards a worker started a moment late or early.
  std::atomic<std::ptrdiff_t> free_{0};
};

void search_in_order(pipin::PieceSource& source, InOrder& in_order) {
  while (!in_order.failed()) {
    std::optional<pipin::Piece> piece = source.next();
    if (!piece) return;
    in_order.search_next(std::move(*piece));
  }
}

// A piece this large, alone in flight, is worth sharing out: its search
// takes a few milliseconds, a worker's start far less. A larger one than
// the most holds a document larger than the pump's pieces, which no cut
// could share out: it is not looked at again.
constexpr std::size_t shared_out_bytes = std::size_t{128} << 10;
constexpr std::size_t shared_out_most = std::size_t{1} << 20;
constexpr std::size_t least_part_bytes = std::size_t{64} << 10;

// Cuts piece into at most parts pieces of whole documents, where the pump
// would have cut them with smaller pieces, so that they read alone as they
// read in the stream; copies of its bytes, the piece's buffer given back.
// One piece (piece itself) when there is no cut or no memory for a copy.
std::vector<pipin::Piece> cut_piece(pipin::Piece piece, std::size_t parts,
                                    pipin::PieceSource& source) {
  const std::string_view text = piece.text.view();
  std::vector<std::size_t> ends;  // of each part
  pipin::BoundaryScanner scanner;
  std::size_t from = 0;
  while (ends.size() + 1 < parts && from < text.size()) {
    scanner.scan(text.substr(from), true, text.size() / parts);
    const std::size_t cut = scanner.last_cut();
    if (cut == 0 || from + cut == text.size()) break;
    scanner.drop_front(cut);
    from += cut;
    ends.push_back(from);
  }
  std::vector<pipin::Piece> cut;
  if (ends.empty()) {
    cut.push_back(std::move(piece));
    return cut;
  }
  ends.push_back(text.size());
  from = 0;
  for (const std::size_t end : ends) {
    pipin::Piece part;
    part.text = base::InputBuffer(base::InputBuffer::Pages::small);
    if (!part.text.append(text.substr(from, end - from))) {
      cut.clear();
      cut.push_back(std::move(piece));
      return cut;
    }
    part.end = piece.end - (text.size() - end);
    cut.push_back(std::move(part));
    from = end;
  }
  source.recycle(std::move(piece.text));
  return cut;
}

void search_in_parallel(SearchShared& shared, InOrder& in_order,
                        std::size_t count) {
  pipin::PieceSource& source = shared.source;
  // Pieces handed out and not yet taken back: bounds the memory, however
  // long one piece takes while the others go on. A piece each and two
  // more keep every worker fed while this thread waits for the input, and
  // a piece is searched soon after the pump wrote it, while its bytes are
  // still in a cache.
  const std::size_t window = count + 2;
  Workers workers(count, window, shared);
  std::size_t out = 0;
  std::size_t index = 0;  // pieces are numbered again: some are cut here
  bool input_done = false;
  const auto take = [&](std::optional<PieceResult> result) {
    assert(result.has_value());
    --out;
    in_order.take_alone(std::move(*result));
  };
  // Hands piece to a worker, or searches it here when no worker could
  // start (then none is out). False once the workers are gone.
  const auto hand_out = [&](pipin::Piece piece) {
    piece.index = index++;
    if (!workers.ready()) {
      in_order.search_next(std::move(piece));
      return true;
    }
    if (!workers.give(std::move(piece))) return false;
    ++out;
    return true;
  };
  while (!in_order.failed() && (!input_done || out > 0)) {
    if (input_done || out >= window) {
      take(workers.wait_result());
      continue;
    }
    std::optional<pipin::Piece> piece = source.next();
    if (!piece) {
      input_done = true;
      continue;
    }
    if (out == 0 && !source.piece_waiting()) {
      // Keeping up with the input, nothing out and nothing more waiting:
      // a small piece is searched here, in order, and a small or slow
      // input costs no worker at all. A large one is cut and shared out,
      // which a 500 KB stream, one piece, needs to use more than a CPU.
      const std::size_t share_count =
          std::min(count, piece->text.size() / least_part_bytes);
      std::vector<pipin::Piece> parts;
      if (piece->text.size() >= shared_out_bytes &&
          piece->text.size() <= shared_out_most && share_count > 1) {
        parts = cut_piece(std::move(*piece), share_count, source);
      } else {
        parts.push_back(std::move(*piece));
      }
      if (parts.size() == 1) {
        parts.front().index = index++;
        in_order.search_next(std::move(parts.front()));
        continue;
      }
      for (pipin::Piece& part : parts) {
        if (!hand_out(std::move(part))) return;
      }
      continue;
    }
    if (!hand_out(std::move(*piece))) return;
    while (out > 0 && !in_order.failed()) {
      std::optional<PieceResult> ready = workers.ready_result();
      if (!ready) break;
      take(std::move(ready));
    }
  }
}

}  // namespace

SearchOutcome search_input(pipin::PieceSource& source, const SearchQuery& query,
                           std::size_t workers) {
  SearchShared shared{query, source};
  InOrder in_order(shared);
  if (workers <= 1) {
    search_in_order(source, in_order);
  } else {
    search_in_parallel(shared, in_order, workers);
  }
  if (in_order.failed()) {
    source.abandon();
    SearchOutcome outcome = std::move(in_order).outcome();
    outcome.data_arrived = true;
    return outcome;
  }
  const pipin::PumpEnd end = source.end();
  // A read that fails before any byte means nothing was sent; after data,
  // the stream is cut short and unusable.
  if (end.failure && end.bytes > 0) {
    SearchOutcome outcome;
    outcome.data_arrived = true;
    outcome.failure = end.failure;
    return outcome;
  }
  in_order.finish(end.bytes);
  SearchOutcome outcome = std::move(in_order).outcome();
  outcome.data_arrived = end.bytes > 0;
  return outcome;
}

}  // namespace qelt::app
