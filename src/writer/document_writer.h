// Writes one loaded document back as qelt's fixed YAML text: block style,
// two spaces per level, double quotes only where a plain text would load
// back as something else. Made per matched document; borrows its sink and
// only reads the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text_sink.h"
#include "document/node.h"

namespace qelt::writer {

enum class WriteResult { ok, refused };

class DocumentWriter {
 public:
  explicit DocumentWriter(base::TextSink& sink) : sink_(sink) {}

  /// Appends "---\n" and the document's root, and no final line break;
  /// stops at the first piece the sink refuses.
  [[nodiscard]] WriteResult write_document(const document::Node& root);

  /// Whether text, written plain, would not read back as this very text.
  /// One pass over the bytes settles most texts; the rest go to
  /// needs_quotes_by_rules.
  [[nodiscard]] static bool needs_quotes(std::string_view text);
  /// The same decision by every reader's rules in full, for any text.
  [[nodiscard]] static bool needs_quotes_by_rules(std::string_view text);

 private:
  // One open collection: the writer keeps its own stack instead of
  // recursing, so no document is nested too deeply to be written.
  struct OpenCollection {
    const document::Node* node;
    std::size_t next = 0;        // the entry to write next
    bool value_pending = false;  // an explicit key is written, ":" is not
  };

  [[nodiscard]] WriteResult append(std::string_view piece) {
    return sink_.append(piece) ? WriteResult::ok : WriteResult::refused;
  }
  /// A line break and the indent of level.
  [[nodiscard]] WriteResult write_line_start(std::int64_t level);
  [[nodiscard]] WriteResult write_node(const document::Node& node);
  [[nodiscard]] WriteResult write_scalar(const document::Node& node);
  [[nodiscard]] WriteResult write_text(std::string_view text);
  [[nodiscard]] WriteResult write_integer(std::int64_t value);
  [[nodiscard]] WriteResult write_quoted(std::string_view text);
  [[nodiscard]] WriteResult write_sequence(const document::Node& sequence);
  [[nodiscard]] WriteResult write_mapping(const document::Node& mapping);
  /// The indicator ("-", "?" or ":") and the node after it, on its line
  /// or, for a collection not same_line, on the next.
  [[nodiscard]] WriteResult write_value(char indicator,
                                        const document::Node& node,
                                        bool same_line);
  [[nodiscard]] WriteResult write_sequence_entry(OpenCollection& open);
  [[nodiscard]] WriteResult write_mapping_entry(OpenCollection& open);
  void close_collection();
  /// needs_quotes for a non-empty text none of whose bytes calls for
  /// quotes or may start an escape: what its first and last bytes say.
  [[nodiscard]] static bool plain_bytes_need_quotes(std::string_view text);
  /// A collection key, or a scalar key too long for the implicit form.
  [[nodiscard]] static bool needs_explicit_key(const document::Node& key);

  static constexpr std::size_t indent_width = 2;

  base::TextSink& sink_;
  std::int64_t level_ = -1;  // -1 until the top collection opens
  std::vector<OpenCollection> open_;
};

}  // namespace qelt::writer
