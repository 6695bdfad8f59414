/*
 * Splits event text and YAML input into lines and answers small questions about them: tags,
 * nesting depth, root kinds, indentation, and the bytes at a line and column. The event helpers
 * all walk the result of lines_of, and scalar_of does the parsing for the tag and block-scalar
 * checks. Nothing is stored between calls. Apart from the string that without builds, text results
 * are views into the caller's buffer, which must outlive them.
 */
#include "fuzz/event_text.h"

#include <algorithm>

namespace qelt::fuzz {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    // Clamped because a last line without a line feed has end equal to the size, and removing more
    // than that is undefined. A final line feed adds no empty line: "a\n\nb\n" gives "a", "", "b".
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::optional<ScalarLine> scalar_of(std::string_view line) {
  if (!line.starts_with("=VAL ")) return std::nullopt;
  line.remove_prefix(5);
  std::string_view tag;
  // An anchor, then a tag; neither holds a space.
  while (line.starts_with('&') || line.starts_with('<')) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    if (line.starts_with('<')) tag = line.substr(0, space);
    line.remove_prefix(space + 1);
  }
  if (line.empty()) return std::nullopt;
  // "=VAL &a <t> :x" ends here as style ':', tag "<t>" and text "x".
  return ScalarLine{line[0], tag, line.substr(1)};
}

bool is_block_scalar(std::string_view line) {
  const auto scalar = scalar_of(line);
  return scalar && (scalar->style == '|' || scalar->style == '>');
}

bool root_is_a_collection(std::string_view events) {
  const auto lines = lines_of(events);
  bool any = false;
  // Stops one short so that lines[i + 1] exists; a "+DOC" on the last line is therefore not
  // counted.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with("+DOC")) continue;
    if (!lines[i + 1].starts_with("+SEQ") &&
        !lines[i + 1].starts_with("+MAP")) {
      return false;
    }
    any = true;
  }
  return any;
}

std::size_t depth_of(std::string_view events) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (const std::string_view line : lines_of(events)) {
    if (line.starts_with("+SEQ") || line.starts_with("+MAP")) {
      deepest = std::max(deepest, ++depth);
    } else if ((line == "-SEQ" || line == "-MAP") && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::vector<std::string_view> tags_of(std::string_view events) {
  std::vector<std::string_view> tags;
  for (const std::string_view line : lines_of(events)) {
    if (line.starts_with("=VAL")) {
      const auto scalar = scalar_of(line);
      if (scalar && !scalar->tag.empty()) tags.push_back(scalar->tag);
    } else if (line.starts_with("+SEQ") || line.starts_with("+MAP")) {
      const std::size_t open = line.find(" <");
      // The tag is taken to run to the end of the line.
      if (open != std::string_view::npos) tags.push_back(line.substr(open + 1));
    }
  }
  return tags;
}

std::string_view at_place(std::string_view input, std::uint64_t line,
                          std::uint64_t column) {
  // The reader counts columns past a byte-order mark that begins the input.
  std::size_t start = input.starts_with("\xef\xbb\xbf") ? 3 : 0;
  for (std::uint64_t l = 1; l < line; ++l) {
    const std::size_t brk = input.find_first_of("\r\n", start);
    if (brk == std::string_view::npos) return {};
    start = brk + 1;
    if (input[brk] == '\r' && start < input.size() && input[start] == '\n') {
      ++start;
    }
  }
  if (column == 0 || start + column - 1 >= input.size()) return {};
  return input.substr(start + column - 1);
}

std::vector<std::string_view> input_lines_of(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    const std::size_t end = std::min(input.find_first_of("\r\n"), input.size());
    lines.push_back(input.substr(0, end));
    std::size_t next = end;
    if (next < input.size() && input[next] == '\r') ++next;
    // Takes a lone "\n", or the one completing "\r\n", but not the second of "\n\n", which ends an
    // empty line.
    if (next < input.size() && input[next] == '\n' &&
        (next == end || input[end] == '\r')) {
      ++next;
    }
    if (next == end && end < input.size()) ++next;
    input.remove_prefix(next);
  }
  return lines;
}

std::string_view line_before(std::string_view input, std::string_view place) {
  const std::size_t at = input.size() - place.size();
  // place must be a tail of input, since only its size locates it. With no earlier break, npos + 1
  // wraps to 0, the start of the input.
  const std::size_t line_start =
      at == 0 ? 0 : input.find_last_of("\r\n", at - 1) + 1;
  return input.substr(line_start, at - line_start);
}

std::size_t indentation_of(std::string_view line) {
  // A line of nothing but spaces counts in full.
  return std::min(line.find_first_not_of(' '), line.size());
}

std::string without(std::string_view text, std::string_view part) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t found = text.find(part, at);
    // When nothing more is found, the count is huge and substr clamps it to the rest. part must
    // not be empty, or at would never advance.
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) break;
    at = found + part.size();
  }
  return out;
}

}  // namespace qelt::fuzz
