// The writer's round trip: a written document must load back as the same
// document, but for the two things the text form cannot keep (a bad value
// is written "~" and comes back a null; a real whose text reads as an
// integer, as from !!float 1, comes back that integer). Shared by the round
// trip tests and the round trip fuzz target; walks trees without recursion,
// since fuzzed documents nest as deep as the reader allows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/text_sink.h"
#include "document/arena.h"
#include "document/loader.h"
#include "document/node.h"
#include "document/numbers.h"
#include "writer/document_writer.h"

namespace qelt::testing {

/// The document that loading the writer's text of original should give:
/// scalars mended as above, and entries whose keys became equal merged as
/// the loader merges a repeated key (last value, at the last place).
/// Collections live in arena; texts stay where original has them.
inline document::Node expected_reload(document::Arena& arena,
                                      const document::Node& original) {
  using document::MappingEntry;
  using document::Node;
  using document::NodeKind;

  const auto mend_scalar = [](const Node& node) {
    if (node.kind() == NodeKind::bad) return Node::make_null();
    if (node.kind() == NodeKind::real) {
      const document::PlainScalarType plain =
          document::type_plain_scalar(node.real_text());
      if (plain.kind == NodeKind::integer) {
        return Node::make_integer(plain.integer);
      }
    }
    return node;
  };
  struct Frame {
    const Node* source;
    std::size_t next = 0;  // the child to take next: elements, or key and
                           // value of each entry in turn
    std::vector<Node> elements;
    std::vector<MappingEntry> entries;
    std::optional<Node> key;
  };
  const auto child_count = [](const Node& node) {
    return node.kind() == NodeKind::sequence ? node.elements().size()
                                             : 2 * node.entries().size();
  };
  const auto child = [](const Node& node, std::size_t i) -> const Node& {
    if (node.kind() == NodeKind::sequence) return node.elements()[i];
    const MappingEntry& entry = node.entries()[i / 2];
    return i % 2 == 0 ? entry.key : entry.value;
  };
  const auto finish = [&arena](Frame& frame) {
    if (frame.source->kind() == NodeKind::sequence) {
      Node* copy = arena.allocate_array<Node>(frame.elements.size());
      std::uninitialized_copy(frame.elements.begin(), frame.elements.end(),
                              copy);
      return Node::make_sequence({copy, frame.elements.size()});
    }
    return Node::make_mapping(arena, frame.entries);
  };

  std::optional<Node> result;
  std::vector<Frame> stack;
  const auto deliver = [&](const Node& node) {
    if (stack.empty()) {
      result = node;
      return;
    }
    Frame& parent = stack.back();
    if (parent.source->kind() == NodeKind::sequence) {
      parent.elements.push_back(node);
    } else if (!parent.key) {
      parent.key = node;
    } else {
      MappingEntry entry{*parent.key, node};
      parent.key.reset();
      for (auto it = parent.entries.begin(); it != parent.entries.end(); ++it) {
        if (it->key == entry.key) {
          entry.key = it->key;
          parent.entries.erase(it);
          break;
        }
      }
      parent.entries.push_back(entry);
    }
  };

  const auto visit = [&](const Node& node) {
    if (node.kind() == NodeKind::sequence || node.kind() == NodeKind::mapping) {
      stack.push_back(Frame{&node, 0, {}, {}, std::nullopt});
    } else {
      deliver(mend_scalar(node));
    }
  };
  visit(original);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < child_count(*top.source)) {
      visit(child(*top.source, top.next++));  // may move top
      continue;
    }
    const Node done = finish(top);
    stack.pop_back();
    deliver(done);
  }
  return *result;
}

/// The writer's text for document; an empty text when the write failed.
inline std::string write_text(const document::Node& document) {
  base::OutputBuffer buffer;
  writer::DocumentWriter writer(buffer);
  if (writer.write_document(document) != writer::WriteResult::ok) return {};
  return buffer.text();
}

/// Nothing when original survives the round trip, else what went wrong.
inline std::optional<std::string> round_trip_fault(
    const document::Node& original) {
  const std::string text = write_text(original);
  if (text.empty()) return "the write failed";
  const document::LoadResult reloaded = document::load_documents(text);
  if (!reloaded.ok()) {
    return "the written text does not load (" + reloaded.failure().detail +
           " at line " + std::to_string(reloaded.failure().line) + "):\n" +
           text;
  }
  if (reloaded.documents().size() != 1) {
    return "the written text loads as " +
           std::to_string(reloaded.documents().size()) + " documents:\n" + text;
  }
  document::Arena arena;
  if (!(reloaded.documents()[0] == expected_reload(arena, original))) {
    return "the written text loads as another document:\n" + text +
           "\nwritten again:\n" + write_text(reloaded.documents()[0]);
  }
  return std::nullopt;
}

}  // namespace qelt::testing
