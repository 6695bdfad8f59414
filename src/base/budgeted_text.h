// Text held in memory until all of it is ready to print: a TextSink that
// keeps what it is given in blocks, so growing never copies what it holds,
// and refuses any piece that would take it past its budget. The match
// printer owns one for a run's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_sink.h"

namespace qelt::base {

class BudgetedText final : public TextSink {
 public:
  /// Takes at most budget bytes in all; appends a piece, or refuses it,
  /// keeping what it holds, when it does not fit in what is left.
  explicit BudgetedText(std::uint64_t budget) : budget_(budget) {}

  /// Everything appended, in order, in blocks, for their new holder.
  [[nodiscard]] std::vector<std::string> take_blocks() &&;
  /// Bytes appended so far.
  [[nodiscard]] std::uint64_t size() const {
    return held_before_last_ + in_last_block();
  }

 private:
  [[nodiscard]] bool append_beyond_room(std::string_view piece) override;
  void widen_room();
  void open_room_at(std::size_t used);
  [[nodiscard]] std::size_t in_last_block() const {
    if (blocks_.empty()) return 0;
    return static_cast<std::size_t>(room() - blocks_.back().data());
  }

  // The last block has its full length reserved and is filled in place up
  // to room(); its size runs a step ahead of what it holds, so that only
  // bytes about to be written are ever touched, and the room ends where
  // that size or the budget does, whichever comes first. Every other block
  // holds exactly what was written to it.
  std::vector<std::string> blocks_;
  std::uint64_t budget_;
  std::uint64_t held_before_last_ = 0;
  std::size_t last_length_ = 0;  // the length reserved for the last block
};

}  // namespace qelt::base
