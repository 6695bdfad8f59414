// Turns an input text into its documents by the loading rules: the typing
// of scalars, repeated keys, anchors and aliases. Called by the path match
// and the tests; the documents borrow the input text, which must outlive
// them, and own the arena that holds their nodes.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/failure.h"
#include "document/arena.h"
#include "document/node.h"
#include "reader/events.h"

namespace qelt::document {

/// Alias copies may make this many nodes in a stream, plus
/// alias_copy_factor for each node read from the text so far.
inline constexpr std::uint64_t alias_copy_allowance = 100000;
inline constexpr std::uint64_t alias_copy_factor = 16;

/// What an alias that would copy beyond the allowance fails with: the
/// allowance itself.
[[nodiscard]] std::string alias_allowance_exceeded();

/// The allowance's account of a stream read so far, or of one stretch of
/// it read alone from an empty account.
struct AliasTally {
  std::uint64_t nodes_read = 0;
  std::uint64_t nodes_copied = 0;
  /// The most that copies ran ahead of alias_copy_factor per node read,
  /// after any alias: nodes_copied - 16 * nodes_read at its highest.
  std::int64_t copies_ahead = INT64_MIN;  // no copy yet
};

/// Whether a stretch, read alone from an empty account, stays within the
/// allowance when it follows what before accounts for.
[[nodiscard]] bool fits_after(const AliasTally& before,
                              const AliasTally& stretch);
/// The account of before followed by stretch.
[[nodiscard]] AliasTally followed_by(const AliasTally& before,
                                     const AliasTally& stretch);

class DocumentList {
 public:
  [[nodiscard]] std::size_t size() const { return roots_.size(); }
  [[nodiscard]] bool empty() const { return roots_.empty(); }
  [[nodiscard]] const Node& operator[](std::size_t position) const {
    return *roots_[position];
  }
  /// Each document's root node, in stream order.
  [[nodiscard]] std::span<const Node* const> roots() const { return roots_; }

 private:
  friend class DocumentBuilder;

  Arena arena_;
  std::vector<const Node*> roots_;
};

/// The reader's fault, or a bound the loader set: its kind, its place in
/// the text loaded, and a message.
using LoadFailure = base::Failure;

/// The failure a reader's one is as the loader's.
[[nodiscard]] LoadFailure load_failure(const reader::ReadFailure& failure);

class [[nodiscard]] LoadResult {
 public:
  explicit LoadResult(DocumentList documents, std::uint64_t line_breaks = 0)
      : value_(std::move(documents)), line_breaks_(line_breaks) {}
  explicit LoadResult(LoadFailure failure) : value_(std::move(failure)) {}

  [[nodiscard]] bool ok() const {
    return std::holds_alternative<DocumentList>(value_);
  }
  [[nodiscard]] const DocumentList& documents() const {
    return std::get<DocumentList>(value_);
  }
  [[nodiscard]] DocumentList take_documents() && {
    return std::get<DocumentList>(std::move(value_));
  }
  [[nodiscard]] const LoadFailure& failure() const {
    return std::get<LoadFailure>(value_);
  }
  /// On success, the line breaks of the text loaded, where the loader
  /// counts them (load_matches does).
  [[nodiscard]] std::uint64_t line_breaks() const { return line_breaks_; }

 private:
  std::variant<DocumentList, LoadFailure> value_;
  std::uint64_t line_breaks_ = 0;
};

/// Every document of input, or the first fault.
[[nodiscard]] LoadResult load_documents(std::string_view input);

/// Decides, once a document is complete, whether it is kept.
using DocumentFilter = std::function<bool(const Node& root)>;

/// The documents of input that keep chooses, the alias allowance counted on
/// from tally, which comes back covering input too.
[[nodiscard]] LoadResult load_documents(std::string_view input,
                                        const DocumentFilter& keep,
                                        AliasTally& tally);

}  // namespace qelt::document
