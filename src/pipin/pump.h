// The standard-input pump: a background thread that reads standard input
// into pieces of whole documents and hands them over a Channel, in input
// order. Started by the run's gathering step; owns the reading end and the
// pool of buffers that pieces come back to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/input_buffer.h"

namespace qelt::pipin {

/// Whole documents of the input (whole lines), the index-th piece of it.
struct Piece {
  base::InputBuffer text;
  std::size_t index = 0;
  std::uint64_t end = 0;  // bytes of input up to the piece's end
  /// The input goes on after it: a "---" line follows, or the directives
  /// of the next document after a "..." line. The piece is read as the
  /// stream reads it, which meets that line where the piece alone meets
  /// the end of input.
  bool followed_by_document = false;
};

/// How the input ended, once every piece was handed over.
struct PumpEnd {
  std::uint64_t bytes = 0;               // read in all
  std::optional<base::Failure> failure;  // a read that failed
};

struct PumpOptions {
  /// A piece is handed over once it holds this much, or the input pauses;
  /// from a regular file, once a read has filled it to this much (then at
  /// the last document boundary in it).
  std::size_t piece_bytes = std::size_t{512} << 10;
  /// Pieces read ahead and not taken yet.
  std::size_t queued_pieces = 2;
  /// Buffers kept for reuse once given back: reused pages are not faulted
  /// in and zeroed again.
  std::size_t pooled_buffers = 8;
};

class PumpShared;

/// The receiving side of a running pump; its methods may be called from
/// any thread, next() from several at once (each piece goes to one).
class PieceSource {
 public:
  explicit PieceSource(std::shared_ptr<PumpShared> shared);
  PieceSource(PieceSource&&) noexcept = default;
  PieceSource& operator=(PieceSource&&) noexcept = default;
  ~PieceSource();

  /// The next piece, waiting for it; nullopt once the input ended (see
  /// end()) or the source was abandoned.
  [[nodiscard]] std::optional<Piece> next();
  /// As next(), waiting at most wait: nullopt with waited_out set when no
  /// piece came within it and the input goes on.
  [[nodiscard]] std::optional<Piece> next_within(std::chrono::milliseconds wait,
                                                 bool& waited_out);
  /// Whether a piece is waiting to be taken at this moment.
  [[nodiscard]] bool piece_waiting() const;
  /// After next() gave nullopt: how the input ended.
  [[nodiscard]] PumpEnd end() const;
  /// From now on the receivers read the input themselves, one at a time:
  /// whichever finds no piece waiting and nobody reading reads the next,
  /// and the pump's thread stops after its current read. For receivers
  /// that keep every processor busy, which a thread of the pump's own
  /// would only take turns with.
  void share_reading();
  /// Gives a piece's buffer back to be filled again.
  void recycle(base::InputBuffer buffer);
  /// Stops taking pieces: the pump ends at its next hand-over.
  void abandon();

 private:
  std::shared_ptr<PumpShared> shared_;
};

/// Starts the pump on standard input as it is now, detached. A standard
/// input that is not open reads as an empty one. A thread that cannot
/// start is a composed stop.
[[nodiscard]] PieceSource start_pump(const PumpOptions& options = {});

}  // namespace qelt::pipin
