// Prints the matched documents, the program's one real output: every match
// is written out in full into memory first, under a budget tied to the
// input, and only then is any of it printed, so a run never prints part of
// a result. Called by the run sequence; only reads the documents.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/budgeted_text.h"
#include "document/node.h"

namespace qelt::app {

/// The most text a run may print for input_bytes of input: 64 MiB plus 64
/// bytes for each input byte. Documents print at about their own size;
/// only deep nesting or aliases that multiply the input come near it.
[[nodiscard]] constexpr std::uint64_t output_budget(std::uint64_t input_bytes) {
  constexpr std::uint64_t floor = std::uint64_t{64} << 20;
  constexpr std::uint64_t per_byte = 64;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  if (input_bytes > (most - floor) / per_byte) return most;
  return floor + per_byte * input_bytes;
}

/// The matches' printed text, built in memory before any of it is printed.
class RenderedMatches {
 public:
  explicit RenderedMatches(std::uint64_t budget) : text_(budget) {}

  /// Writes document and one "\n" after it; false when they do not fit
  /// the budget: what was added before is kept, with part of this one
  /// after it.
  [[nodiscard]] bool try_add(const document::Node& document);

  /// Bytes added so far.
  [[nodiscard]] std::uint64_t size() const { return text_.size(); }
  /// The text added, in blocks, for their new holder.
  [[nodiscard]] std::vector<std::string> take_blocks() && {
    return std::move(text_).take_blocks();
  }

 private:
  base::BudgetedText text_;
};

/// Prints text rendered before, in order; a failed write is a composed stop.
void print_rendered(std::span<const std::string> blocks);

}  // namespace qelt::app
