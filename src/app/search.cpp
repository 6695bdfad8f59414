#include "app/search.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/in_order.h"
#include "app/piece_search.h"
#include "app/workers.h"
#include "pipin/boundaries.h"

namespace qelt::app {
namespace {

using search_detail::InOrder;
using search_detail::Part;
using search_detail::PieceResult;
using search_detail::search_alone;
using search_detail::SearchShared;
using search_detail::whole_part;
using search_detail::Workers;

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
// How often the thread that hands pieces out looks at the results that came
// back while it waits for the input.
constexpr std::chrono::milliseconds result_look{5};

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
  // Takes in order the results that came back, as long as none failed.
  const auto take_ready = [&] {
    while (out > 0 && !in_order.failed()) {
      std::optional<PieceResult> ready = workers.ready_result();
      if (!ready) return;
      take(std::move(ready));
    }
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
    // With pieces out, their results are looked at while the input is
    // waited for: a fault found meanwhile ends the search at once, however
    // long the producer then stays silent.
    bool waited_out = false;
    std::optional<pipin::Piece> next =
        out == 0 ? source.next() : source.next_within(result_look, waited_out);
    if (waited_out) {
      take_ready();
      continue;
    }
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
    take_ready();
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
