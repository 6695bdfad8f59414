// Turns an input text into its documents by the loading rules: the typing
// of scalars, repeated keys, anchors and aliases. Called by the path match
// and the tests; the documents borrow the input text, which must outlive
// them, and own the arena that holds their nodes.
#pragma once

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
  friend class MatchingLoader;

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

}  // namespace qelt::document
