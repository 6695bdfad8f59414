#include "app/search.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/print_matches.h"
#include "base/input_buffer.h"
#include "base/utf8.h"
#include "document/loader.h"
#include "document/match.h"
#include "pipin/boundaries.h"
#include "pipin/channel.h"
#include "reader/refusals.h"

namespace qelt::app {
namespace {

// The bytes of a piece of the input, shared by the parts it is searched
// in: given back to the source when the last part is done with them.
class PieceBytes {
 public:
  PieceBytes(base::InputBuffer text, pipin::PieceSource& source)
      : text_(std::move(text)), source_(source) {}
  PieceBytes(const PieceBytes&) = delete;
  PieceBytes& operator=(const PieceBytes&) = delete;
  ~PieceBytes() {
    try {
      source_.recycle(std::move(text_));
    } catch (...) {
      // Not kept for reuse: the buffer is freed instead.
    }
  }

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
  // The workers read the source themselves once they take its pieces.
  bool workers_read = false;
  std::atomic<std::uint64_t> rendered{0};
};

// Checks, loads and matches one piece, the alias allowance counted on from
// tally, and renders its matches. The piece's bytes go back to the source
// unless it is kept.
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

// Takes piece results in input order and keeps the stream's account: the
// alias allowance, and the matches' text within the output budget.
class InOrder {
 public:
  explicit InOrder(SearchShared& shared)
      : shared_(shared), query_(shared.query) {}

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
  void search_next(Part piece) {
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
    std::optional<Part> piece;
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
      result.kept.reset();
      return;
    }
    segment.piece = std::move(result.kept);
    segment.spans = std::move(result.spans);
  }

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

PieceResult failed_piece(std::size_t index, base::FailureKind kind,
                         std::string detail) {
  PieceResult result;
  result.index = index;
  result.outcome = PieceOutcome::failed;
  result.failure = base::Failure(kind, std::move(detail));
  return result;
}

// Searches a piece from an empty account, on whichever thread: running out
// of memory or any other fault is a failed piece, which InOrder tells in
// its turn, as for a piece that does not load.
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

// The pieces out at once, from the pump to a result taken back: what a
// worker taking pieces from the source itself waits for before it takes
// one. Ending it wakes every one waiting.
class Credits {
 public:
  explicit Credits(std::ptrdiff_t count) : count_(count) {}

  /// Waits for a credit and takes it; false once ended.
  [[nodiscard]] bool take() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return ended_ || count_ > 0; });
    if (ended_) return false;
    --count_;
    return true;
  }
  void give_back() { add(1); }
  /// Adds count credits; fewer than none while more are out than the
  /// bound allows, until enough come back.
  void add(std::ptrdiff_t count) {
    {
      const std::lock_guard lock(mutex_);
      count_ += count;
    }
    if (count == 1) {
      free_.notify_one();
    } else {
      free_.notify_all();
    }
  }
  void end() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    free_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::ptrdiff_t count_;
  bool ended_ = false;
};

// The worker threads, and the channels to and from them. A worker starts
// when a piece is handed out and no worker started so far is waiting for
// one, so a small input costs no threads, and an input that comes slower
// than the workers search it costs no more than keep up with it. A worker
// that finds more pieces queued than workers free starts the next one:
// starts go on side by side, off the thread that hands pieces out.
//
// Once the input outruns them, the workers take the pieces from the source
// themselves and put each result in order themselves (pull()): no piece
// passes through the thread that handed them out, which then waits for
// the end alone. Ending it stops and joins every worker: none outlives the
// search.
class Workers {
 public:
  // Queued holds the pieces given and not taken yet, and as many results;
  // window is how many are out at once, given and not taken back.
  Workers(std::size_t most, std::size_t queued, SearchShared& shared)
      : most_(most),
        shared_(shared),
        work_(queued),
        results_(queued),
        credits_(0) {
    threads_.reserve(most);
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      const std::lock_guard lock(threads_mutex_);
      stopping_ = true;
    }
    bool pullers_left = false;
    {
      const std::lock_guard lock(order_mutex_);
      stopped_ = true;
      pullers_left = pulling_ && ended_ < pullers_;
    }
    // A worker waiting on the source would wait as long as the producer
    // takes, maybe for ever: the source is given up, which wakes it.
    if (pullers_left) shared_.source.abandon();
    work_.abandon();
    results_.abandon();
    credits_.end();
    // No thread starts once stopping: the list stays as it is.
    for (std::thread& thread : threads_) thread.join();
  }

  /// Starts a worker when none is free for one more piece and more may
  /// start. False when none runs: the caller searches itself.
  [[nodiscard]] bool ready() {
    // Results not taken yet do not count: their workers are free.
    if (free_.load() <= 0) start();
    const std::lock_guard lock(threads_mutex_);
    return !threads_.empty();
  }
  /// Starts a worker when more pieces are queued than workers are free for.
  void start_if_short() {
    if (free_.load() < 0) start();
  }
  [[nodiscard]] bool give(Part piece) {
    free_ -= 1;
    return work_.send(std::move(piece));
  }
  /// A piece given and not taken by a worker yet, to search elsewhere.
  [[nodiscard]] std::optional<Part> take_back() {
    std::optional<Part> piece = work_.try_receive();
    if (piece) free_ += 1;
    return piece;
  }
  [[nodiscard]] std::optional<PieceResult> wait_result() {
    return results_.receive();
  }
  [[nodiscard]] std::optional<PieceResult> ready_result() {
    return results_.try_receive();
  }

  /// From now on the workers take the source's pieces themselves, the
  /// index-th piece of it numbered index + renumbered, at most room more
  /// out at once than now (fewer than none: that many must come back
  /// first), and put their results in in_order, which from now on only
  /// they touch until wait_pulled() returns. Every worker that may run is
  /// started; at least one runs already, as pieces were given.
  void pull(std::size_t renumbered, std::ptrdiff_t room, InOrder& in_order) {
    for (;;) {
      {
        const std::lock_guard lock(threads_mutex_);
        if (threads_.size() >= most_) break;
      }
      start();
    }
    std::size_t started = 0;
    {
      const std::lock_guard lock(threads_mutex_);
      started = threads_.size();
    }
    credits_.add(room);
    if (shared_.workers_read) shared_.source.share_reading();
    {
      const std::lock_guard lock(order_mutex_);
      pulling_ = true;
      renumbered_ = renumbered;
      in_order_ = &in_order;
      pullers_ = started;
      // The results sent before go in first; none is sent after.
      while (std::optional<PieceResult> result = results_.try_receive()) {
        if (!put_in_order(std::move(*result))) break;
      }
    }
    // What was given out is still taken; then the workers turn to the
    // source.
    work_.close();
  }

  /// While pulling: waits until every piece of the input came back or one
  /// failed the search. What went wrong in a worker is thrown here.
  void wait_pulled() {
    std::unique_lock lock(order_mutex_);
    done_.wait(lock, [this] {
      return fault_ != nullptr || in_order_->failed() || ended_ >= pullers_;
    });
    if (fault_ != nullptr) std::rethrow_exception(fault_);
  }

 private:
  void start() {
    const std::lock_guard lock(threads_mutex_);
    if (stopping_ || threads_.size() >= most_) return;
    try {
      threads_.emplace_back([this] { work(); });
      free_ += 1;
    } catch (const std::exception&) {
      // Out of threads or of the memory for one: those running go on,
      // and the output is the same with fewer.
      most_ = threads_.size();
    }
  }

  // Puts result in order, or sends it to the thread that hands pieces
  // out. False when the search is to stop.
  [[nodiscard]] bool hand_back(PieceResult result) {
    const std::lock_guard lock(order_mutex_);
    // The channel holds every piece that can be out: the send never waits.
    if (!pulling_) return results_.send(std::move(result));
    return put_in_order(std::move(result));
  }

  // Order lock held. False when the search is to stop: it failed, or a
  // fault was met, which the waiting thread then throws.
  [[nodiscard]] bool put_in_order(PieceResult result) {
    credits_.give_back();
    if (fault_ == nullptr && !in_order_->failed()) {
      try {
        in_order_->take_alone(std::move(result));
      } catch (...) {
        fault_ = std::current_exception();
      }
    }
    const bool go_on = fault_ == nullptr && !in_order_->failed();
    if (!go_on) done_.notify_all();
    return go_on;
  }

  void work() {
    // Two each: the starts spread as a tree, not a chain.
    start_if_short();
    start_if_short();
    bool go_on = true;
    while (go_on) {
      std::optional<Part> piece = work_.receive();
      if (!piece) break;
      PieceResult result = search_alone(std::move(*piece), shared_);
      free_ += 1;
      go_on = hand_back(std::move(result));
    }
    std::size_t renumbered = 0;
    {
      const std::lock_guard lock(order_mutex_);
      go_on = go_on && pulling_ && !stopped_;
      renumbered = renumbered_;
    }
    if (go_on) work_from_source(renumbered);
    {
      const std::lock_guard lock(order_mutex_);
      ++ended_;
    }
    done_.notify_all();
  }

  void work_from_source(std::size_t renumbered) {
    pipin::PieceSource& source = shared_.source;
    while (credits_.take()) {
      std::optional<pipin::Piece> piece = source.next();
      if (!piece) {
        // The input ended: the credit goes back to whoever waits for one,
        // to see that too.
        credits_.give_back();
        return;
      }
      const std::size_t index = piece->index + renumbered;
      PieceResult result;
      try {
        Part part = whole_part(std::move(*piece), source);
        part.index = index;
        result = search_alone(std::move(part), shared_);
      } catch (const std::bad_alloc&) {
        result = failed_piece(index, base::FailureKind::out_of_memory, "");
      }
      if (!hand_back(std::move(result))) return;
    }
  }

  std::size_t most_;
  SearchShared& shared_;
  pipin::Channel<Part> work_;
  pipin::Channel<PieceResult> results_;
  Credits credits_;
  std::mutex threads_mutex_;  // guards threads_, most_ and stopping_
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  // Guards what follows, and in_order_'s account while pulling.
  std::mutex order_mutex_;
  std::condition_variable done_;  // a worker ended, or the search failed
  bool pulling_ = false;
  bool stopped_ = false;
  std::size_t renumbered_ = 0;  // added to the source's numbers, pulling
  InOrder* in_order_ = nullptr;
  std::exception_ptr fault_;
  std::size_t pullers_ = 0;  // workers started when pulling began
  std::size_t ended_ = 0;    // workers ended
  // Workers free for a piece less the pieces queued for them: a guess,
  // which errs only towards a worker started a moment late or early.
  std::atomic<std::ptrdiff_t> free_{0};
};

void search_in_order(pipin::PieceSource& source, InOrder& in_order) {
  while (!in_order.failed()) {
    std::optional<pipin::Piece> piece = source.next();
    if (!piece) return;
    in_order.search_next(whole_part(std::move(*piece), source));
  }
}

// A piece this large, alone in flight, is worth sharing out: its search
// takes a few milliseconds, a worker's start far less. A larger one than
// the most holds a document larger than the pump's pieces, which no cut
// could share out: it is not looked at again.
constexpr std::size_t shared_out_bytes = std::size_t{128} << 10;
constexpr std::size_t shared_out_most = std::size_t{1} << 20;
constexpr std::size_t least_part_bytes = std::size_t{32} << 10;
// Parts for each worker: of a piece cut into more parts than workers, the
// workers that start sooner search more, and the last part to end, which
// the whole piece waits for, is smaller.
constexpr std::size_t parts_per_worker = 2;

// Cuts piece into at most parts parts of whole documents, where the pump
// would have cut them with smaller pieces, so that they read alone as they
// read in the stream. One part (piece itself) when there is no cut.
std::vector<Part> cut_piece(Part piece, std::size_t parts) {
  const std::string_view text = piece.text();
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
  std::vector<Part> cut;
  ends.push_back(text.size());
  from = 0;
  for (const std::size_t end : ends) {
    Part& part = cut.emplace_back();
    part.bytes = piece.bytes;
    part.from = piece.from + from;
    part.size = end - from;
    part.end = piece.end - (text.size() - end);
    part.followed_by_document = end < text.size() || piece.followed_by_document;
    from = end;
  }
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
  const std::size_t most_parts = parts_per_worker * count;
  Workers workers(count, std::max(window, most_parts), shared);
  std::size_t out = 0;
  std::size_t index = 0;  // pieces are numbered again: some are cut here
  std::size_t taken = 0;  // pieces taken from the source
  bool input_done = false;
  const auto take = [&](std::optional<PieceResult> result) {
    assert(result.has_value());
    --out;
    in_order.take_alone(std::move(*result));
  };
  // Searches here a piece handed out that no worker took yet. False when
  // there is none.
  const auto take_back = [&] {
    std::optional<Part> mine = workers.take_back();
    if (!mine) return false;
    --out;
    in_order.take_alone(search_alone(std::move(*mine), shared));
    return true;
  };
  // Hands piece to a worker, or searches it here when no worker could
  // start (then none is out). False once the workers are gone.
  const auto hand_out = [&](Part piece) {
    piece.index = index++;
    if (!workers.ready()) {
      in_order.search_next(std::move(piece));
      return true;
    }
    if (!workers.give(std::move(piece))) return false;
    ++out;
    return true;
  };
  // Queues the parts of a piece cut here and searches them here too, a
  // worker started before each: no part waits for a worker's start, and a
  // worker that starts late takes fewer parts. False once the workers are
  // gone.
  const auto share_out = [&](std::vector<Part> parts) {
    for (Part& part : parts) {
      part.index = index++;
      if (!workers.give(std::move(part))) return false;
      ++out;
    }
    while (!in_order.failed()) {
      std::optional<Part> mine = workers.take_back();
      if (!mine) return true;
      --out;
      workers.start_if_short();
      in_order.take_alone(search_alone(std::move(*mine), shared));
    }
    return true;
  };
  while (!in_order.failed() && (!input_done || out > 0)) {
    if (!input_done && out >= window) {
      // The input outruns the workers: from here on they take its pieces
      // themselves and put the results in order; this thread waits.
      workers.pull(index - taken,
                   static_cast<std::ptrdiff_t>(window) -
                       static_cast<std::ptrdiff_t>(out),
                   in_order);
      workers.wait_pulled();
      return;
    }
    if (input_done) {
      // At the end, what no worker took yet is searched here.
      if (!take_back()) take(workers.wait_result());
      continue;
    }
    std::optional<pipin::Piece> next = source.next();
    if (!next) {
      input_done = true;
      continue;
    }
    taken = next->index + 1;
    Part piece = whole_part(std::move(*next), source);
    if (out == 0 && !source.piece_waiting()) {
      // Keeping up with the input, nothing out and nothing more waiting:
      // a small piece is searched here, in order, and a small or slow
      // input costs no worker at all. A large one is cut and shared out,
      // which a 500 KB stream, one piece, needs to use more than a CPU.
      const std::size_t share_count =
          std::min(most_parts, piece.size / least_part_bytes);
      std::vector<Part> parts;
      if (piece.size >= shared_out_bytes && piece.size <= shared_out_most &&
          share_count > 1) {
        parts = cut_piece(std::move(piece), share_count);
      } else {
        parts.push_back(std::move(piece));
      }
      if (parts.size() == 1) {
        parts.front().index = index++;
        in_order.search_next(std::move(parts.front()));
        continue;
      }
      if (!share_out(std::move(parts))) return;
      continue;
    }
    if (!hand_out(std::move(piece))) return;
    while (out > 0 && !in_order.failed()) {
      std::optional<PieceResult> ready = workers.ready_result();
      if (!ready) break;
      take(std::move(ready));
    }
  }
}

}  // namespace

SearchOutcome search_input(pipin::PieceSource& source, const SearchQuery& query,
                           std::size_t workers, std::size_t processors) {
  // On two processors the pump's thread would be a third, which takes
  // turns with two workers, and the reading, at most about half of the
  // work, is not what holds them back. On more, it may well be: a thread
  // that only reads keeps it going while every worker searches.
  SearchShared shared{query, source, processors <= 2};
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
