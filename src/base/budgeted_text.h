// Text held in memory until all of it is ready to print: a TextSink that
// keeps what it is given in blocks, so growing never copies what it holds,
// and refuses any piece that would take it past its budget. The match
// printer owns one for a run's output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_sink.h"

namespace qelt::base {

class BudgetedText final : public TextSink {
 public:
  /// Takes at most budget bytes in all.
  explicit BudgetedText(std::uint64_t budget)
      : budget_(budget), left_(budget) {}

  /// Appends piece, or refuses it, keeping what it holds, when it does not
  /// fit in what is left of the budget.
  [[nodiscard]] bool append(std::string_view piece) override {
    if (piece.size() > left_) return false;
    left_ -= piece.size();
    if (!blocks_.empty() &&
        blocks_.back().capacity() - blocks_.back().size() >= piece.size()) {
      blocks_.back().append(piece);
    } else {
      append_in_new_blocks(piece);
    }
    return true;
  }

  /// Everything appended, in order.
  [[nodiscard]] std::span<const std::string> blocks() const { return blocks_; }
  /// The blocks themselves, for their new holder.
  [[nodiscard]] std::vector<std::string> take_blocks() && {
    return std::move(blocks_);
  }
  /// Bytes appended so far.
  [[nodiscard]] std::uint64_t size() const { return budget_ - left_; }

 private:
  void append_in_new_blocks(std::string_view piece);

  std::vector<std::string> blocks_;  // each filled to its capacity
  std::uint64_t budget_;
  std::uint64_t left_;
};

}  // namespace qelt::base
