// Where a stream of YAML documents may be cut into pieces that read alone
// as they read in the stream: before a "---" line, or before the directives
// that open a document after a "..." line. Used by the pump on the text it
// has read so far; knows lines and markers only, never a node.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qelt::pipin {

/// A line that begins with "---" or "..." and then a space, a tab, a line
/// break or the end of input is a document marker wherever it stands: no
/// scalar may hold one. A "%" line is a directive only where a document may
/// begin (the stream's start, after "..." and blank or comment lines, after
/// another directive); elsewhere it may be text. A line that begins with a
/// byte-order mark after the stream's start keeps the next cut from being
/// made, so that such a mark is read in the stream's own context.
class BoundaryScanner {
 public:
  /// Looks at the lines of text not looked at yet, or until a cut at or
  /// after enough is found. text is what was read so far, from the start
  /// of the current piece: the same bytes as at the last call, and maybe
  /// more; at_end says that no more will come.
  void scan(std::string_view text, bool at_end,
            std::size_t enough = static_cast<std::size_t>(-1));

  /// As scan(text, at_end), for a caller that takes only the latest cut:
  /// where the lines near text's end tell where that is, they are read
  /// back from the end, and the lines before them are never looked at.
  void scan_for_last_cut(std::string_view text, bool at_end);

  /// The latest cut found: text[0, cut) is whole documents. 0: none yet.
  [[nodiscard]] std::size_t last_cut() const { return last_cut_; }

  /// The caller moved text[0, bytes) out, bytes being last_cut(): the next
  /// text begins where that one was cut.
  void drop_front(std::size_t bytes);

 private:
  enum class LineKind { marker_start, marker_end, directive, blank, other };
  // The kind of the line at line_start_, once enough of it has come.
  [[nodiscard]] std::optional<LineKind> classify(std::string_view text,
                                                 bool at_end);
  void take_kind(LineKind kind);
  void scan_between(std::string_view text, bool at_end);
  void scan_inside(std::string_view text, bool at_end, std::size_t enough);
  void cut_at(std::size_t position);
  [[nodiscard]] std::size_t last_cut_from_end(std::string_view text,
                                              bool at_end) const;

  // Where a document may begin, lines are read one by one: line_start_ is
  // the current one's start, and once its kind is known, next_ is where
  // the hunt for its end goes on. Inside a document, next_ is where the
  // hunt for a line break before "-" or "." goes on.
  bool between_ = true;
  std::size_t line_start_ = 0;
  bool kind_known_ = false;
  std::size_t blank_to_ = 0;  // the line is blank up to here, at least
  std::size_t next_ = 0;
  std::size_t directives_ = npos_;  // the first directive line there
  bool held_ = false;               // a mark was seen: no cut at the next ---
  bool stream_start_ = true;        // nothing dropped yet
  std::size_t last_cut_ = 0;
  static constexpr std::size_t npos_ = static_cast<std::size_t>(-1);
};

}  // namespace qelt::pipin
