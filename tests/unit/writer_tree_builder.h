// Builds small document trees for the writer's tests: sequences and
// mappings live in the builder's arena, so a builder must outlive its trees.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "writer/document_writer.h"
#include "writer/text_sink.h"
#include "yaml/arena.h"
#include "yaml/node.h"

namespace qelt::testing {

class TreeBuilder {
 public:
  [[nodiscard]] yaml::Node seq(std::span<const yaml::Node> elements) {
    yaml::Node* copy = arena_.allocate_array<yaml::Node>(elements.size());
    std::uninitialized_copy(elements.begin(), elements.end(), copy);
    return yaml::Node::make_sequence({copy, elements.size()});
  }
  [[nodiscard]] yaml::Node seq(std::initializer_list<yaml::Node> elements) {
    return seq(std::span<const yaml::Node>(elements.begin(), elements.size()));
  }
  [[nodiscard]] yaml::Node map(std::span<const yaml::MappingEntry> entries) {
    return yaml::Node::make_mapping(arena_, entries);
  }
  [[nodiscard]] yaml::Node map(
      std::initializer_list<yaml::MappingEntry> entries) {
    return map(
        std::span<const yaml::MappingEntry>(entries.begin(), entries.size()));
  }
  /// A text node whose bytes live in the arena.
  [[nodiscard]] yaml::Node text(std::string_view bytes) {
    return yaml::Node::make_text(arena_.copy_text(bytes));
  }
  [[nodiscard]] yaml::Arena& arena() { return arena_; }

 private:
  yaml::Arena arena_;
};

inline yaml::Node text(std::string_view bytes) {
  return yaml::Node::make_text(bytes);
}
inline yaml::Node integer(std::int64_t value) {
  return yaml::Node::make_integer(value);
}
inline yaml::Node real(std::string_view written) {
  return yaml::Node::make_real(written);
}
inline yaml::Node boolean(bool value) {
  return yaml::Node::make_boolean(value);
}
inline yaml::Node null() {
  return yaml::Node::make_null();
}
inline yaml::Node bad() {
  return yaml::Node();
}

/// The writer's whole text for root, or "<refused>" if the write failed.
inline std::string written(const yaml::Node& root) {
  writer::OutputBuffer buffer;
  writer::DocumentWriter writer(buffer);
  if (writer.write_document(root) != writer::WriteResult::ok)
    return "<refused>";
  return buffer.text();
}

}  // namespace qelt::testing
