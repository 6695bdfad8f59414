// Builds small document trees for the writer's tests: sequences and
// mappings live in the builder's arena, so a builder must outlive its trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/budgeted_text.h"
#include "base/text_sink.h"
#include "document/arena.h"
#include "document/node.h"
#include "writer/document_writer.h"

namespace qelt::testing {

class TreeBuilder {
 public:
  [[nodiscard]] document::Node seq(std::span<const document::Node> elements) {
    document::Node* copy =
        arena_.allocate_array<document::Node>(elements.size());
    std::uninitialized_copy(elements.begin(), elements.end(), copy);
    return document::Node::make_sequence({copy, elements.size()});
  }
  [[nodiscard]] document::Node seq(
      std::initializer_list<document::Node> elements) {
    return seq(
        std::span<const document::Node>(elements.begin(), elements.size()));
  }
  [[nodiscard]] document::Node map(
      std::span<const document::MappingEntry> entries) {
    return document::Node::make_mapping(arena_, entries);
  }
  [[nodiscard]] document::Node map(
      std::initializer_list<document::MappingEntry> entries) {
    return map(std::span<const document::MappingEntry>(entries.begin(),
                                                       entries.size()));
  }
  /// A text node whose bytes live in the arena.
  [[nodiscard]] document::Node text(std::string_view bytes) {
    return document::Node::make_text(arena_.copy_text(bytes));
  }
  [[nodiscard]] document::Arena& arena() { return arena_; }

 private:
  document::Arena arena_;
};

inline document::Node text(std::string_view bytes) {
  return document::Node::make_text(bytes);
}
inline document::Node integer(std::int64_t value) {
  return document::Node::make_integer(value);
}
inline document::Node real(std::string_view written) {
  return document::Node::make_real(written);
}
inline document::Node boolean(bool value) {
  return document::Node::make_boolean(value);
}
inline document::Node null() {
  return document::Node::make_null();
}
inline document::Node bad() {
  return document::Node();
}

/// The writer's whole text for root, or "<refused>" if the write failed.
/// It is written twice: into a plain buffer, which takes every piece by a
/// call, and into a budgeted text, which takes most of them in place; the
/// two must agree.
inline std::string written(const document::Node& root) {
  base::OutputBuffer buffer;
  if (writer::DocumentWriter(buffer).write_document(root) !=
      writer::WriteResult::ok) {
    return "<refused>";
  }
  base::BudgetedText budgeted(std::uint64_t{1} << 40);
  if (writer::DocumentWriter(budgeted).write_document(root) !=
      writer::WriteResult::ok) {
    return "<refused by the budgeted text>";
  }
  std::string in_place;
  for (const std::string& block : std::move(budgeted).take_blocks()) {
    in_place += block;
  }
  if (in_place != buffer.text()) return "<not the same in place>";
  return buffer.text();
}

}  // namespace qelt::testing
