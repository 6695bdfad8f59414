// The search's worker threads: the channels that hand pieces to them and
// results back, the credits that bound the pieces out at once, and the
// pulling from the source once the input outruns them. Used by search_input.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/in_order.h"
#include "app/piece_search.h"
#include "pipin/channel.h"

namespace qelt::app::search_detail {

// The pieces out at once, from the pump to a result taken back: what a
// worker taking pieces from the source itself waits for before it takes
// one. Ending it wakes every one waiting.
class Credits {
 public:
  explicit Credits(std::ptrdiff_t count) : count_(count) {}

  /// Waits for a credit and takes it; false once ended.
  [[nodiscard]] bool take();
  void give_back() { add(1); }
  /// Adds count credits; fewer than none while more are out than the
  /// bound allows, until enough come back.
  void add(std::ptrdiff_t count);
  void end();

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
  ~Workers();

  /// Starts a worker when none is free for one more piece and more may
  /// start. False when none runs: the caller searches itself.
  [[nodiscard]] bool ready();
  /// Starts a worker when more pieces are queued than workers are free for.
  void start_if_short();
  [[nodiscard]] bool give(Part piece);
  /// A piece given and not taken by a worker yet, to search elsewhere.
  [[nodiscard]] std::optional<Part> take_back();
  [[nodiscard]] std::optional<PieceResult> wait_result();
  [[nodiscard]] std::optional<PieceResult> ready_result();

  /// From now on the workers take the source's pieces themselves, the
  /// index-th piece of it numbered index + renumbered, at most room more
  /// out at once than now (fewer than none: that many must come back
  /// first), and put their results in in_order, which from now on only
  /// they touch until wait_pulled() returns. Every worker that may run is
  /// started; at least one runs already, as pieces were given.
  void pull(std::size_t renumbered, std::ptrdiff_t room, InOrder& in_order);

  /// While pulling: waits until every piece of the input came back or one
  /// failed the search. What went wrong in a worker is thrown here.
  void wait_pulled();

 private:
  void start();

  // Puts result in order, or sends it to the thread that hands pieces
  // out. False when the search is to stop.
  [[nodiscard]] bool hand_back(PieceResult result);

  // Order lock held. False when the search is to stop: it failed, or a
  // fault was met, which the waiting thread then throws.
  [[nodiscard]] bool put_in_order(PieceResult result);

  void work();
  void work_from_source(std::size_t renumbered);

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

}  // namespace qelt::app::search_detail
