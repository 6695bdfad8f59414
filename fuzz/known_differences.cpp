#include "fuzz/known_differences.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "reader/reader.h"
#include "tools/event_format.h"

namespace qelt::fuzz {
namespace {

std::vector<std::string_view> lines_of(std::string_view events) {
  std::vector<std::string_view> lines;
  while (!events.empty()) {
    const std::size_t end = std::min(events.find('\n'), events.size());
    lines.push_back(events.substr(0, end));
    events.remove_prefix(std::min(end + 1, events.size()));
  }
  return lines;
}

struct ScalarLine {
  char style;  // : ' " | >
  std::string_view text;
};

// Whether each document's root in events is a collection.
bool root_is_a_collection(std::string_view events) {
  const auto lines = lines_of(events);
  bool any = false;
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

// The style and text of a "=VAL" line, past its anchor and tag.
std::optional<ScalarLine> scalar_of(std::string_view line) {
  if (!line.starts_with("=VAL ")) return std::nullopt;
  line.remove_prefix(5);
  while (line.starts_with('&') || line.starts_with('<')) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    line.remove_prefix(space + 1);
  }
  if (line.empty()) return std::nullopt;
  return ScalarLine{line[0], line.substr(1)};
}

bool is_block_scalar(std::string_view line) {
  const auto scalar = scalar_of(line);
  return scalar && (scalar->style == '|' || scalar->style == '>');
}

// The deepest nesting of collections in events.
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

// The bytes of input from the place that line and column (in bytes, from 1)
// name; empty when there is no such place.
std::string_view at_place(std::string_view input, std::uint64_t line,
                          std::uint64_t column) {
  std::size_t start = 0;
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

// What comes before place on its line.
std::string_view line_before(std::string_view input, std::string_view place) {
  const std::size_t at = input.size() - place.size();
  const std::size_t line_start = input.find_last_of("\r\n", at) + 1;
  return input.substr(line_start, at - line_start);
}

// A C0 control other than tab, line feed and carriage return.
bool is_c0_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// DEL, a C1 control other than NEL, U+FFFE, U+FFFF or a byte-order mark
// at the start of text: characters YAML allows inside quoted scalars only
// (a byte-order mark also where a stream or document begins).
bool is_quoted_only(std::string_view text) {
  if (text.starts_with('\x7f')) return true;
  if (text.size() >= 2 && text[0] == '\xc2') {
    const auto second = static_cast<unsigned char>(text[1]);
    return second >= 0x80 && second <= 0x9f && second != 0x85;
  }
  return text.starts_with("\xef\xbf\xbe") || text.starts_with("\xef\xbf\xbf") ||
         text.starts_with("\xef\xbb\xbf");
}

bool only_qelt_rejects(const Difference& d) {
  return !d.ours.accepted && d.theirs.accepted;
}
bool only_libfyaml_rejects(const Difference& d) {
  return d.ours.accepted && !d.theirs.accepted;
}
bool qelt_says(const Difference& d, std::string_view message) {
  return only_qelt_rejects(d) && d.ours.failure == message;
}

// Whether libfyaml gave up at a block scalar that qelt reads: after the
// events both give, qelt's go on with at most the starts of a document and
// of collections, then a block scalar; libfyaml's stop, or give that block
// scalar with a first part of qelt's text and end the document.
bool libfyaml_gives_up_at_a_block_scalar(const Difference& d) {
  if (!only_libfyaml_rejects(d)) return false;
  const auto ours = lines_of(d.ours.events);
  const auto theirs = lines_of(d.theirs.events);
  const auto common = static_cast<std::size_t>(
      std::mismatch(theirs.begin(), theirs.end(), ours.begin(), ours.end())
          .first -
      theirs.begin());
  std::size_t next = common;
  while (next < ours.size() && next - common < 3 &&
         (ours[next].starts_with("+DOC") || ours[next].starts_with("+SEQ") ||
          ours[next].starts_with("+MAP"))) {
    ++next;
  }
  if (next >= ours.size() || !is_block_scalar(ours[next])) return false;
  const std::size_t rest = theirs.size() - common;
  if (rest == 0) return true;
  if (rest > 2 || next != common || !is_block_scalar(theirs[common])) {
    return rest <= 2 && theirs[common].starts_with("+DOC") && next > common &&
           (rest == 1 || theirs[common + 1] == "-DOC");
  }
  return scalar_of(ours[next])
             ->text.starts_with(scalar_of(theirs[common])->text) &&
         (rest == 1 || theirs[common + 1] == "-DOC");
}

// The events with every run of quotes in a single-quoted scalar's text
// shortened to one quote.
std::string quote_runs_shortened(std::string_view events) {
  std::string out;
  for (const std::string_view line : lines_of(events)) {
    const auto scalar = scalar_of(line);
    if (!scalar || scalar->style != '\'') {
      out.append(line);
    } else {
      const std::size_t text_at = line.size() - scalar->text.size();
      out.append(line.substr(0, text_at));
      for (std::size_t i = text_at; i < line.size(); ++i) {
        if (i == text_at || line[i] != '\'' || out.back() != '\'') {
          out.push_back(line[i]);
        }
      }
    }
    out.push_back('\n');
  }
  return out;
}

std::string without(std::string_view text, std::string_view part) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t found = text.find(part, at);
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) break;
    at = found + part.size();
  }
  return out;
}

// The events with each "=VAL ::x" key followed by an empty value rewritten
// as an empty key with the value "x".
std::string colon_keys_as_values(std::string_view events) {
  const auto lines = lines_of(events);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("=VAL ::") && i + 1 < lines.size() &&
        lines[i + 1] == "=VAL :") {
      out += "=VAL :\n=VAL :";
      out += lines[i].substr(7);
      out += '\n';
      ++i;
    } else {
      out.append(lines[i]);
      out += '\n';
    }
  }
  return out;
}

// The events with, in each folded scalar's text, every run of line breaks
// before a space or a tab (a more-indented line) shortened to one.
std::string breaks_before_spaced_lines_shortened(std::string_view events) {
  std::string out;
  for (const std::string_view line : lines_of(events)) {
    const auto scalar = scalar_of(line);
    if (!scalar || scalar->style != '>') {
      out.append(line);
      out.push_back('\n');
      continue;
    }
    const std::size_t text_at = line.size() - scalar->text.size();
    out.append(line.substr(0, text_at));
    std::string_view text = scalar->text;
    while (!text.empty()) {
      std::size_t breaks = 0;
      while (text.substr(breaks * 2).starts_with("\\n")) ++breaks;
      const std::string_view after = text.substr(breaks * 2);
      if (breaks > 1 && (after.starts_with(' ') || after.starts_with("\\t"))) {
        out.append("\\n");
      } else if (breaks > 0) {
        out.append(text.substr(0, breaks * 2));
      } else {
        // One character, or one escape of two.
        const std::size_t length = text.starts_with('\\') ? 2 : 1;
        out.append(text.substr(0, length));
        text.remove_prefix(std::min(length, text.size()));
        continue;
      }
      text = after;
    }
    out.push_back('\n');
  }
  return out;
}

// The input with the indentation indicator of each top-level block scalar
// header (a line of only "---", properties and the header) one greater.
std::string top_level_indicators_bumped(std::string_view input) {
  std::string out(input);
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::size_t at = start;
    if (std::string_view(out).substr(at).starts_with("---")) at += 3;
    for (;;) {
      while (at < end && (out[at] == ' ' || out[at] == '\t')) ++at;
      if (at < end && (out[at] == '!' || out[at] == '&')) {
        while (at < end && out[at] != ' ' && out[at] != '\t') ++at;
        continue;
      }
      break;
    }
    if (at < end && (out[at] == '|' || out[at] == '>')) {
      for (std::size_t i = at + 1; i < end && i < at + 3; ++i) {
        if (out[i] >= '1' && out[i] <= '8') {
          ++out[i];
          break;
        }
      }
    }
    start = end + 1;
  }
  return out;
}

std::size_t indentation_of(std::string_view line) {
  return std::min(line.find_first_not_of(' '), line.size());
}

// Whether some line of input ends a "key: |" or "- |" header (indicators
// allowed), the next line is no more indented than it, and libfyaml's
// events hold a block scalar whose text begins with that next line.
bool libfyaml_takes_an_outdented_block_text(std::string_view input,
                                            std::string_view theirs) {
  const auto lines = lines_of(input);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string_view header = lines[i];
    while (!header.empty() &&
           std::string_view("+-0123456789 \r").find(header.back()) !=
               std::string_view::npos) {
      header.remove_suffix(1);
    }
    if (!header.ends_with('|') && !header.ends_with('>')) continue;
    header.remove_suffix(1);
    const std::string_view trimmed = header.substr(indentation_of(header));
    if (!header.ends_with(": ") && trimmed != "- ") continue;
    const std::string_view next = lines[i + 1];
    const std::size_t indent = indentation_of(next);
    if (indent >= next.size() || indent > indentation_of(lines[i])) continue;
    std::string text;
    qelt::tools::append_escaped(text, next.substr(indent));
    for (const std::string_view line : lines_of(theirs)) {
      const auto scalar = scalar_of(line);
      if (scalar && (scalar->style == '|' || scalar->style == '>') &&
          scalar->text.starts_with(text)) {
        return true;
      }
    }
  }
  return false;
}

struct Known {
  const char* what;
  bool (*applies)(const Difference&);
};

// Each difference where qelt is right, and the rule of YAML 1.2.2 that
// decides it (numbers are its productions).
constexpr Known known[] = {
    // --- libfyaml accepts what YAML does not allow.
    // A stream holds only the printable set (rule 1, c-printable): no C0
    // control but tab, line feed and carriage return anywhere.
    {"a C0 control character",
     [](const Difference& d) {
       return !d.ours.accepted &&
              std::any_of(d.input.begin(), d.input.end(), is_c0_control);
     }},
    // DEL, C1 controls but NEL, U+FFFE and U+FFFF only inside quoted
    // scalars (nb-json, rules 2, 107, 118); a byte-order mark there too and
    // where a stream or document begins (rules 3, 202), not in content.
    {"a character outside quotes that only quotes may hold",
     [](const Difference& d) {
       if (!only_qelt_rejects(d)) return false;
       const std::string_view place =
           at_place(d.input, d.ours.line, d.ours.column);
       // Quotes before it on its line all closed: not in a quoted scalar.
       const std::string_view before = line_before(d.input, place);
       return is_quoted_only(place) &&
              std::count(before.begin(), before.end(), '"') % 2 == 0 &&
              std::count(before.begin(), before.end(), '\'') % 2 == 0;
     }},
    // l-directive-document (rule 208) is l-directive+ then
    // l-explicit-document, which begins with "---".
    {"directives without '---'",
     [](const Difference& d) {
       return qelt_says(d, "directives must be followed by '---'");
     }},
    // "It is an error for an alias node to use an anchor that does not
    // previously occur in the document" (3.2.2.2); anchors do not cross
    // documents.
    {"an alias to an anchor of an earlier document",
     [](const Difference& d) {
       return qelt_says(
           d, "an alias to an anchor not defined before it in the document");
     }},
    // After an implicit key's ":" (rule 195) a block collection starts only
    // on a later line: s-l+block-collection (rule 200) begins with
    // s-l-comments, a line break. Only "-", "?" and an explicit ":" take
    // compact collections (rules 185, 193).
    {"a block collection on the line of an implicit key",
     [](const Difference& d) {
       if (!qelt_says(d, "a block collection cannot start here") &&
           !qelt_says(d, "a mapping cannot start here")) {
         return false;
       }
       std::string_view before =
           line_before(d.input, at_place(d.input, d.ours.line, d.ours.column));
       while (!before.empty() &&
              (before.back() == ' ' || before.back() == '\t')) {
         before.remove_suffix(1);
       }
       return before.ends_with(':') || before.find(": ") != before.npos ||
              before.find(":\t") != before.npos;
     }},
    // ns-tag-char (rule 40) is no "!" and no flow indicator, and a node's
    // properties are followed by separation (rules 96, 97).
    {"'!' or a flow indicator right after a tag",
     [](const Difference& d) {
       if (!qelt_says(d, "a node's properties must be followed by a space")) {
         return false;
       }
       const std::string_view place =
           at_place(d.input, d.ours.line, d.ours.column);
       return !place.empty() &&
              (place[0] == '!' || place[0] == ',' || place[0] == '[' ||
               place[0] == ']' || place[0] == '{' || place[0] == '}') &&
              line_before(d.input, place).find('!') != std::string_view::npos;
     }},
    // Inside a document that "..." has not ended, a line cannot begin with
    // "%": directives come only at the start of the stream or after "..."
    // (l-yaml-stream, rule 211), and "%" cannot begin a plain scalar (rule
    // 126).
    {"a directive inside a document",
     [](const Difference& d) {
       return only_qelt_rejects(d) && d.ours.column == 1 &&
              at_place(d.input, d.ours.line, 1).starts_with('%');
     }},
    // Each line of a node is indented by at least its node's indentation
    // (s-indent, s-flow-line-prefix, rules 63, 69; tabs are no indentation);
    // libfyaml reads some lines indented less as if they were not. Indented
    // one or two spaces more, the line gives qelt libfyaml's reading.
    // Only a line at column 0 inside a document whose root is a collection
    // is tried, one not beginning with "-", "#", "%" or "..." (a compact
    // sequence, a comment, a directive or a marker), so that a line qelt
    // refused wrongly is not taken for one.
    {"a line indented less than its node",
     [](const Difference& d) {
       if (!only_qelt_rejects(d) || d.ours.line == 0 ||
           !root_is_a_collection(d.theirs.events)) {
         return false;
       }
       const std::uint64_t first = d.ours.line > 8 ? d.ours.line - 8 : 1;
       for (std::uint64_t line = d.ours.line; line >= first; --line) {
         const std::string_view text = at_place(d.input, line, 1);
         if (text.empty() ||
             std::string_view(" -#%\r\n").find(text[0]) !=
                 std::string_view::npos ||
             text.starts_with("...")) {
           continue;
         }
         const std::size_t at = d.input.size() - text.size();
         for (const std::string_view more : {" ", "  "}) {
           std::string indented(d.input.substr(0, at));
           indented.append(more);
           indented.append(text);
           const Reading ours = d.qelt(indented);
           if (ours.accepted && ours.events == d.theirs.events) return true;
         }
       }
       return false;
     }},
    // A block scalar's content is indented more than its parent node:
    // auto-detected, m is at least 1 (rules 170, 174, 185); a line no more
    // indented than a "key: |" or "- |" line ends the scalar instead.
    {"a block scalar's text no more indented than its parent",
     [](const Difference& d) {
       return only_qelt_rejects(d) &&
              libfyaml_takes_an_outdented_block_text(d.input, d.theirs.events);
     }},
    // Tabs are no indentation (s-indent, rule 63: "tab characters must not
    // be used in indentation"); libfyaml counts them.
    {"a tab in a line's indentation",
     [](const Difference& d) {
       if (!qelt_says(d, "a mapping key is indented wrongly")) return false;
       const std::string_view before =
           line_before(d.input, at_place(d.input, d.ours.line, d.ours.column));
       return before.find('\t') != std::string_view::npos &&
              before.find_first_not_of(" \t") == std::string_view::npos;
     }},

    // --- libfyaml refuses or misreads what YAML allows.
    // A top-level block scalar's content is indented from n = -1 whatever
    // the header's column (rules 170, 174, 183), so its text may begin at
    // column 0 (as in suite case FP8R); and tabs may separate the header
    // from what comes before it (s-separate-in-line, rule 66).
    {"a block scalar libfyaml gives up on",
     [](const Difference& d) {
       return libfyaml_gives_up_at_a_block_scalar(d);
     }},
    // ns-tag-char (rule 40) takes every ns-uri-char but "!" and the flow
    // indicators, "#" included (rule 39).
    {"'#' in a tag",
     [](const Difference& d) {
       if (!only_libfyaml_rejects(d)) return false;
       const auto ours = lines_of(d.ours.events);
       const auto tagged =
           std::find_if(ours.begin(), ours.end(), [](std::string_view line) {
             const std::size_t tag = line.find(" <");
             return tag != std::string_view::npos &&
                    line.find('#', tag) < line.find('>', tag);
           });
       if (tagged == ours.end()) return false;
       const auto theirs = lines_of(d.theirs.events);
       return static_cast<std::size_t>(tagged - ours.begin()) >=
                  theirs.size() &&
              std::equal(theirs.begin(), theirs.end(), ours.begin());
     }},
    // In a single-quoted scalar each "''" is one quote (rule 117,
    // c-quoted-quote); libfyaml makes 2k - 1 quotes of k of them in a row.
    {"quotes in a row in a single-quoted scalar",
     [](const Difference& d) {
       return d.ours.accepted && d.theirs.accepted &&
              quote_runs_shortened(d.ours.events) ==
                  quote_runs_shortened(d.theirs.events);
     }},
    // A ":" followed by an ns-plain-safe character is no value indicator
    // (c-ns-flow-map-separate-value, rule 147): in "{?\n:x}" the key is the
    // plain ":x" (rule 126), and the value is empty.
    {"':x' after an explicit key in a flow mapping",
     [](const Difference& d) {
       return d.ours.accepted && d.theirs.accepted &&
              colon_keys_as_values(d.ours.events) == d.theirs.events;
     }},
    // Where a stream or document may begin, a byte-order mark is part of
    // the document prefix (rules 202, 211), not of the content.
    {"a byte-order mark kept as content",
     [](const Difference& d) {
       if (!d.ours.accepted ||
           d.input.find("\xef\xbb\xbf") == std::string_view::npos) {
         return false;
       }
       const auto theirs = d.libfyaml(without(d.input, "\xef\xbb\xbf"));
       return theirs && theirs->accepted && theirs->events == d.ours.events;
     }},
    // In a folded scalar, the line break and the empty lines before a
    // more-indented line are all kept (b-l-spaced and l-nb-diff-lines,
    // rules 179, 182): "a\n\n b" gives "a\n\n b"; libfyaml drops one.
    {"empty lines before a more-indented line of a folded scalar",
     [](const Difference& d) {
       return d.ours.accepted && d.theirs.accepted &&
              breaks_before_spaced_lines_shortened(d.ours.events) ==
                  breaks_before_spaced_lines_shortened(d.theirs.events);
     }},
    // Decided for qelt: a top-level block scalar's indentation indicator
    // counts from n = -1 (l-bare-document, rule 207; c-l+literal(n), rule
    // 170), so "|1" takes text from column 0; libfyaml counts from 0, as
    // qelt does with the indicator one greater.
    {"the indentation indicator of a top-level block scalar",
     [](const Difference& d) {
       if (!d.ours.accepted || !d.theirs.accepted) return false;
       const std::string bumped = top_level_indicators_bumped(d.input);
       return bumped != d.input && d.qelt(bumped).events == d.theirs.events;
     }},
    // c-ns-flow-map-separate-value (rule 147): a ":" before "," or "}" is a
    // value indicator with an empty value, after a key of several lines too
    // (ns-flow-map-yaml-key-entry, rule 144); libfyaml refuses it unless a
    // space follows the ":".
    {"an empty value right after the ':' of a flow key",
     [](const Difference& d) {
       if (!only_libfyaml_rejects(d)) return false;
       std::string spaced;
       for (std::size_t i = 0; i < d.input.size(); ++i) {
         spaced.push_back(d.input[i]);
         if (d.input[i] == ':' && i + 1 < d.input.size() &&
             (d.input[i + 1] == ',' || d.input[i + 1] == '}')) {
           spaced.push_back(' ');
         }
       }
       const auto theirs = d.libfyaml(spaced);
       return spaced != d.input && theirs && theirs->accepted &&
              theirs->events == d.ours.events;
     }},
    // A carriage return and line feed are one line break (b-break, rule
    // 28), so "\r\n" inside a quoted scalar folds as "\n" does (rule 73).
    {"a carriage return and line feed read as two line breaks",
     [](const Difference& d) {
       if (d.input.find("\r\n") == std::string_view::npos) return false;
       const std::string unix_breaks = without(d.input, "\r");
       const auto theirs = d.libfyaml(unix_breaks);
       return theirs && theirs->accepted == d.ours.accepted &&
              (!d.ours.accepted || theirs->events == d.ours.events);
     }},

    // --- qelt's narrowings (reader.h; tests/suite/narrowed.txt) and bound.
    {"a bare document after '...'",
     [](const Difference& d) {
       return qelt_says(d, "a document after '...' must begin with '---'");
     }},
    {"'...' before the first document",
     [](const Difference& d) {
       return qelt_says(d, "'...' before the first document");
     }},
    {"a named tag handle without %TAG",
     [](const Difference& d) {
       if (!only_libfyaml_rejects(d)) return false;
       // yaml-events shows such a tag as written: <!name!suffix>.
       for (const std::string_view line : lines_of(d.ours.events)) {
         const std::size_t tag = line.find(" <!");
         if (tag != std::string_view::npos &&
             line.find('!', tag + 3) < line.find('>', tag)) {
           return true;
         }
       }
       return false;
     }},
    // Nesting beyond max_nesting_depth is refused, so that no input can
    // exhaust the loader.
    {"nesting beyond qelt's bound",
     [](const Difference& d) {
       return only_qelt_rejects(d) &&
              depth_of(d.theirs.events) > reader::max_nesting_depth;
     }},
};

}  // namespace

const char* known_difference(const Difference& difference) {
  for (const Known& known_one : known) {
    if (known_one.applies(difference)) return known_one.what;
  }
  return nullptr;
}

}  // namespace qelt::fuzz
