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

#include "document/arena.h"
#include "document/node.h"

namespace qelt::document {

/// Alias copies may make this many nodes in a stream, plus
/// alias_copy_factor for each node read from the text so far.
inline constexpr std::uint64_t alias_copy_allowance = 100000;
inline constexpr std::uint64_t alias_copy_factor = 16;

/// The failure message of an alias that would copy beyond the allowance.
inline constexpr std::string_view too_many_copies =
    "aliases expand to more nodes than this input allows";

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

/// The reader's fault, or a bound the loader set: its place and a message.
struct LoadFailure {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string message;
};

class [[nodiscard]] LoadResult {
 public:
  explicit LoadResult(DocumentList documents) : value_(std::move(documents)) {}
  explicit LoadResult(LoadFailure failure) : value_(std::move(failure)) {}

  [[nodiscard]] bool ok() const {
    return std::holds_alternative<DocumentList>(value_);
  }
  [[nodiscard]] const DocumentList& documents() const {
    return std::get<DocumentList>(value_);
  }
  [[nodiscard]] const LoadFailure& failure() const {
    return std::get<LoadFailure>(value_);
  }

 private:
  std::variant<DocumentList, LoadFailure> value_;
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
