#include "fuzz/difference_tests.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "fuzz/event_text.h"
#include "tools/event_format.h"

namespace qelt::fuzz {
namespace {

// The column (from 0) where the node whose header ends line begins: past
// the indentation, any "- ", "? " and ": " indicators, to a "key: ".
std::size_t parent_column(std::string_view line) {
  std::size_t at = indentation_of(line);
  std::size_t column = at;
  while (at + 1 < line.size() &&
         (line[at] == '-' || line[at] == '?' || line[at] == ':') &&
         (line[at + 1] == ' ' || line[at + 1] == '\t')) {
    column = at;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string_view::npos) return column;
    if (line.find(": ", at) != std::string_view::npos) column = at;
  }
  return column;
}

}  // namespace

// Whether libfyaml reads changed as it read the input, and what is left
// between qelt's reading of changed (tried) and that is another known
// difference. Looks one level deep.
bool also_known_after(const Difference& d, std::string_view changed,
                      const Reading& tried) {
  thread_local int depth = 0;
  if (depth > 0) return false;
  const auto theirs = d.libfyaml(changed);
  if (!theirs || theirs->accepted != d.theirs.accepted ||
      theirs->events != d.theirs.events) {
    return false;
  }
  ++depth;
  const Difference rest{changed, tried, *theirs, d.qelt, d.libfyaml};
  const bool known = known_difference(rest) != nullptr;
  --depth;
  return known;
}

bool only_qelt_rejects(const Difference& d) {
  return !d.ours.accepted && d.theirs.accepted;
}
bool only_libfyaml_rejects(const Difference& d) {
  return d.ours.accepted && !d.theirs.accepted;
}
bool both_accept(const Difference& d) {
  return d.ours.accepted && d.theirs.accepted;
}
bool qelt_says(const Difference& d, reader::Refusal refusal) {
  return only_qelt_rejects(d) && d.ours.refusal == refusal;
}
std::string_view failure_place(const Difference& d) {
  return at_place(d.input, d.ours.line, d.ours.column);
}

// Whether libfyaml's reading of changed equals qelt's of the input.
bool libfyaml_agrees_on(const Difference& d, std::string_view changed) {
  if (changed == d.input) return false;
  const auto theirs = d.libfyaml(changed);
  return theirs && theirs->accepted == d.ours.accepted &&
         (!d.ours.accepted || theirs->events == d.ours.events);
}

// Whether qelt's reading of changed is libfyaml's of the input.
bool qelt_reads_as_libfyaml(const Difference& d, std::string_view changed) {
  if (changed == d.input) return false;
  const Reading ours = d.qelt(changed);
  return ours.accepted && ours.events == d.theirs.events;
}

bool qelt_reads_as_libfyaml_up_to_known(const Difference& d,
                                        std::string_view changed) {
  if (changed == d.input) return false;
  const Reading tried = d.qelt(changed);
  return (tried.accepted && tried.events == d.theirs.events) ||
         also_known_after(d, changed, tried);
}

// A C0 control other than tab, line feed and carriage return.
bool is_c0_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// DEL, a C1 control other than NEL, U+FFFE, U+FFFF or a byte-order mark
// at the start of text.
bool is_quoted_only(std::string_view text) {
  if (text.starts_with('\x7f')) return true;
  if (text.size() >= 2 && text[0] == '\xc2') {
    const auto second = static_cast<unsigned char>(text[1]);
    return second >= 0x80 && second <= 0x9f && second != 0x85;
  }
  return text.starts_with("\xef\xbf\xbe") || text.starts_with("\xef\xbf\xbf") ||
         text.starts_with("\xef\xbb\xbf");
}

// Whether a line of input ends with a block scalar header after "key:",
// "-", "?" or ":", the next line that is not blank is no more indented than
// that node's parent, and libfyaml's events hold a block scalar whose text
// begins with that line.
bool libfyaml_takes_an_outdented_block_text(const Difference& d) {
  const auto lines = input_lines_of(d.input);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string_view header = lines[i];
    // Without a comment after the header.
    const std::size_t comment = std::min(header.find(" #"), header.find("\t#"));
    header = header.substr(0, std::min(comment, header.size()));
    while (!header.empty() &&
           std::string_view("+-0123456789 \t\r").find(header.back()) !=
               std::string_view::npos) {
      header.remove_suffix(1);
    }
    if (!header.ends_with('|') && !header.ends_with('>')) continue;
    header.remove_suffix(1);
    if (!header.ends_with(' ') && !header.ends_with('\t')) continue;
    const std::string_view trimmed = header.substr(indentation_of(header));
    if (trimmed.empty() ||
        (header.starts_with("--- ") || header.starts_with("---\t"))) {
      continue;
    }
    std::size_t next = i + 1;
    while (next < lines.size() &&
           lines[next].find_first_not_of(" \r") == std::string_view::npos) {
      ++next;
    }
    if (next == lines.size() ||
        indentation_of(lines[next]) > parent_column(lines[i])) {
      continue;
    }
    std::string text;
    tools::append_escaped(text,
                          lines[next].substr(indentation_of(lines[next])));
    for (const std::string_view line : lines_of(d.theirs.events)) {
      if (is_block_scalar(line) &&
          scalar_of(line)->text.find(text) != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

// Whether libfyaml gave up at a block scalar that qelt reads: after the
// events both give, qelt's go on with at most the starts of a document and
// of collections, then a block scalar; libfyaml's stop, or give a first
// part of that block scalar and end the document.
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
  if (rest > 2) return false;
  const bool ends = rest == 1 || theirs[common + 1] == "-DOC";
  if (next == common && is_block_scalar(theirs[common])) {
    return ends && scalar_of(ours[next])
                       ->text.starts_with(scalar_of(theirs[common])->text);
  }
  return ends && next > common && theirs[common].starts_with("+DOC");
}

// Indents one line of the input, or several in turn, one or two spaces
// more, and says whether qelt then reads it as libfyaml read the input. A
// line is tried when qelt's failure names indentation, when it follows a
// line that opens a node on the next line ("key:", "-", "?" or ":") and is
// no more indented than that, or when it is at column 0 of a document whose
// root is a collection. None beginning with "- ", "#" or "%", and no
// document marker, is tried: a compact sequence, a comment or a marker.
bool indented_more_reads_as_libfyaml(const Difference& d) {
  static constexpr reader::Refusal about_indentation[] = {
      reader::Refusal::mapping_key_misindented,
      reader::Refusal::sequence_entry_misindented,
      reader::Refusal::flow_line_underindented,
      reader::Refusal::quoted_line_underindented,
      reader::Refusal::expected_mapping_key};
  const bool names_indentation =
      std::find(std::begin(about_indentation), std::end(about_indentation),
                d.ours.refusal) != std::end(about_indentation);
  const bool root_collection = root_is_a_collection(d.theirs.events);
  std::string input(d.input);
  Reading ours = d.ours;
  for (int round = 0; round < 32 && !ours.accepted && ours.line > 0; ++round) {
    bool changed = false;
    const std::uint64_t first = ours.line > 8 ? ours.line - 8 : 1;
    for (std::uint64_t line = ours.line; line >= first && !changed; --line) {
      const std::string_view text = at_place(input, line, 1);
      const std::size_t indent = indentation_of(text);
      const std::string_view content = text.substr(indent);
      const bool marker =
          indent == 0 &&
          (content.starts_with("---") || content.starts_with("...")) &&
          (content.size() == 3 ||
           std::string_view(" \t\r\n").find(content[3]) != content.npos);
      if (content.empty() || marker || content.starts_with('#') ||
          content.starts_with('%') || content.starts_with("- ") ||
          content.starts_with("-\n") || content.starts_with('\n')) {
        continue;
      }
      const auto earlier = input_lines_of(
          std::string_view(input).substr(0, input.size() - text.size()));
      std::string_view opener;
      for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        if (it->find_first_not_of(" \t\r") != std::string_view::npos) {
          opener = *it;
          break;
        }
      }
      // Past a comment that ends it ("key: # c"), its trailing blanks and
      // properties ("- !tag", "key: &a").
      for (std::size_t hash = opener.find('#'); hash != std::string_view::npos;
           hash = opener.find('#', hash + 1)) {
        if (hash > 0 && (opener[hash - 1] == ' ' || opener[hash - 1] == '\t') &&
            opener.substr(0, hash).find_first_of("\"'") ==
                std::string_view::npos) {
          opener = opener.substr(0, hash);
          break;
        }
      }
      for (bool more = true; more;) {
        while (!opener.empty() &&
               (opener.back() == ' ' || opener.back() == '\t' ||
                opener.back() == '\r')) {
          opener.remove_suffix(1);
        }
        const std::size_t word = opener.find_last_of(" \t");
        const std::string_view last =
            opener.substr(word == std::string_view::npos ? 0 : word + 1);
        more = word != std::string_view::npos &&
               (last.starts_with('!') || last.starts_with('&'));
        if (more) opener.remove_suffix(last.size());
      }
      const bool opens = (opener.ends_with(':') || opener.ends_with('-') ||
                          opener.ends_with('?')) &&
                         indent <= indentation_of(opener);
      if (!names_indentation && !opens && !(root_collection && indent == 0)) {
        continue;
      }
      const std::size_t at = input.size() - text.size();
      for (const std::string_view more : {" ", "  "}) {
        std::string indented = input.substr(0, at);
        indented.append(more);
        indented.append(text);
        const Reading tried = d.qelt(indented);
        if (tried.accepted && tried.events == d.theirs.events) return true;
        const bool later =
            tried.line > ours.line ||
            (tried.line == ours.line && tried.column > ours.column);
        if ((tried.accepted || later) && also_known_after(d, indented, tried)) {
          return true;
        }
        // Indented, the input meets one of qelt's narrowings, a refusal of
        // the table, a "%" line inside a document (rule 211) or a "!" in a
        // tag (rule 40).
        const std::string_view tried_place =
            at_place(indented, tried.line, tried.column);
        if (!tried.accepted && later &&
            (tried.refusal == reader::Refusal::bare_document_after_end ||
             is_a_known_refusal(tried.refusal) ||
             (tried.column == 1 && tried_place.starts_with('%')) ||
             (tried.refusal == reader::Refusal::properties_without_space &&
              tried_place.starts_with('!')) ||
             is_quoted_only(tried_place))) {
          return true;
        }
        if (!tried.accepted && tried.line > ours.line && more == " ") {
          input = indented;
          ours = tried;
          changed = true;
          break;
        }
      }
    }
    if (!changed) break;
  }
  return false;
}

// The events with every run of quotes in a single-quoted scalar's text
// shortened to one quote.
std::string quote_runs_shortened(std::string_view events) {
  std::string out;
  for (const std::string_view line : lines_of(events)) {
    const auto scalar = scalar_of(line);
    const std::size_t text_at = scalar && scalar->style == '\''
                                    ? line.size() - scalar->text.size()
                                    : line.size();
    out.append(line.substr(0, text_at));
    for (std::size_t i = text_at; i < line.size(); ++i) {
      if (i == text_at || line[i] != '\'' || out.back() != '\'') {
        out.push_back(line[i]);
      }
    }
    out.push_back('\n');
  }
  return out;
}

// The events with each "=VAL ::x" key followed by an empty value rewritten
// as an empty key with the value "x".
std::string colon_keys_as_values(std::string_view events) {
  const auto lines = lines_of(events);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto scalar = scalar_of(lines[i]);
    if (scalar && scalar->style == ':' && scalar->text.starts_with(':') &&
        i + 1 < lines.size() && lines[i + 1] == "=VAL :") {
      out += lines[i].substr(0, lines[i].size() - scalar->text.size());
      out += "\n=VAL :";
      out += scalar->text.substr(1);
      ++i;
    } else {
      out += lines[i];
    }
    out += '\n';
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
    out.append(line.substr(0, line.size() - scalar->text.size()));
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

// The input with ":" before "," or "}" followed by a space.
std::string colons_spaced(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    out.push_back(input[i]);
    if (input[i] == ':' && i + 1 < input.size() &&
        (input[i + 1] == ',' || input[i + 1] == '}')) {
      out.push_back(' ');
    }
  }
  return out;
}

// The input with the tabs that begin its first line holding a node made
// spaces.
std::string first_node_tabs_spaced(std::string_view input) {
  std::string out(input);
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t content = out.find_first_not_of(" \t", start);
    if (content == std::string::npos) break;
    if (out[content] == '\n' || out[content] == '\r' || out[content] == '#') {
      start = out.find('\n', content);
      if (start == std::string::npos) break;
      ++start;
      continue;
    }
    // Not before a block collection, which tabs cannot indent (rule 63).
    const std::size_t end = std::min(out.find('\n', content), out.size());
    const std::string_view line(out.data() + content, end - content);
    const bool block =
        line.find(": ") != line.npos || line.ends_with(':') ||
        ((line.starts_with('-') || line.starts_with('?') ||
          line.starts_with(':')) &&
         (line.size() == 1 || line[1] == ' ' || line[1] == '\t'));
    if (!block) {
      for (std::size_t i = start; i < content; ++i) out[i] = ' ';
    }
    break;
  }
  return out;
}

}  // namespace qelt::fuzz

namespace qelt::fuzz {

bool an_alias_without_its_anchor(std::string_view events) {
  std::vector<std::string_view> anchors;
  for (const std::string_view line : lines_of(events)) {
    if (line.starts_with("+DOC")) anchors.clear();
    if (line.starts_with("=ALI *")) {
      if (std::find(anchors.begin(), anchors.end(), line.substr(6)) ==
          anchors.end()) {
        return true;
      }
      continue;
    }
    const std::size_t anchor = line.find(" &");
    if (anchor != std::string_view::npos) {
      const std::size_t end = std::min(line.find(' ', anchor + 2), line.size());
      anchors.push_back(line.substr(anchor + 2, end - anchor - 2));
    }
  }
  return false;
}

std::string blank_line_tabs_removed(std::string_view input) {
  // Only the blank lines that end the input: inside a quoted scalar a line
  // of only a tab is no empty line (rule 70).
  std::size_t end = input.size();
  while (end > 0 && std::string_view(" \t\r\n").find(input[end - 1]) !=
                        std::string_view::npos) {
    --end;
  }
  std::string out(input.substr(0, end));
  out.append(without(input.substr(end), "\t"));
  return out;
}

bool quoted_only_outside_quotes_before(const Difference& d) {
  if (d.input.find_first_of("'\"") == std::string_view::npos) {
    for (std::size_t i = 0; i < d.input.size(); ++i) {
      if (is_quoted_only(d.input.substr(i))) return true;
    }
  }
  const std::string_view place = failure_place(d);
  // The input to the end of the failure's line.
  const std::size_t end = std::min(
      d.input.find('\n', d.input.size() - place.size()), d.input.size());
  const std::string_view upto = d.input.substr(0, end);
  for (const std::string_view line : lines_of(upto)) {
    if (line.find_first_of("'\"") != std::string_view::npos) continue;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (is_quoted_only(line.substr(i))) return true;
    }
  }
  return false;
}

bool libfyaml_runs_a_tag_into_a_flow_indicator(const Difference& d) {
  const auto ours = tags_of(d.ours.events);
  const auto theirs = tags_of(d.theirs.events);
  for (std::string_view their : theirs) {
    their.remove_suffix(1);  // '>'
    for (std::string_view our : ours) {
      our.remove_suffix(1);
      if (their.size() > our.size() && their.starts_with(our) &&
          std::string_view(",[]{}").find(their[our.size()]) !=
              std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

std::string spaces_after_escaped_backslashes_removed(std::string_view events) {
  std::string out;
  for (const std::string_view line : lines_of(events)) {
    const auto scalar = scalar_of(line);
    if (!scalar || scalar->style != '"') {
      out.append(line);
    } else {
      out.append(line.substr(0, line.size() - scalar->text.size()));
      const std::string_view text = scalar->text;
      for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        // "\\" is one escaped backslash; drop the space after it.
        if (text.substr(i).starts_with("\\\\ ")) {
          out.push_back('\\');
          i += 2;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
          out.push_back(text[++i]);
        }
      }
    }
    out.push_back('\n');
  }
  return out;
}

bool libfyaml_agrees_without_nel(const Difference& d) {
  constexpr std::string_view nel = "\xc2\x85";
  if (d.input.find(nel) == std::string_view::npos) return false;
  std::string input;
  for (const std::string_view part : {d.input}) {
    for (std::size_t at = 0; at < part.size();) {
      const std::size_t found = part.find(nel, at);
      input.append(part.substr(at, found - at));
      if (found == std::string_view::npos) break;
      input.push_back('N');
      at = found + nel.size();
    }
  }
  std::string ours;
  const std::string_view events = d.ours.events;
  for (std::size_t at = 0; at < events.size();) {
    const std::size_t found = events.find(nel, at);
    ours.append(events.substr(at, found - at));
    if (found == std::string_view::npos) break;
    ours.push_back('N');
    at = found + nel.size();
  }
  const auto theirs = d.libfyaml(input);
  return theirs && theirs->accepted && theirs->events == ours;
}

std::string last_block_break_dropped(std::string_view input,
                                     std::string_view events) {
  std::string out(events);
  if (input.empty() || input.back() == '\n' || input.back() == '\r') {
    return out;
  }
  const std::size_t last = out.rfind("\n=VAL ");
  if (last == std::string::npos) return out;
  const std::size_t end = out.find('\n', last + 1);
  const std::string_view line =
      std::string_view(out).substr(last + 1, end - last - 1);
  if (is_block_scalar(line) && line.ends_with("\\n")) out.erase(end - 2, 2);
  return out;
}

bool libfyaml_keeps_a_break_at_the_end(const Difference& d) {
  const std::string theirs = last_block_break_dropped(d.input, d.theirs.events);
  return theirs != d.theirs.events && theirs == d.ours.events;
}

bool libfyaml_reads_an_ending_empty_entry_filled(const Difference& d) {
  std::string_view input = d.input;
  while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) {
    input.remove_suffix(1);
  }
  if (!input.ends_with('-')) return false;
  const std::string_view line =
      line_before(d.input, d.input.substr(input.size() - 1));
  if (line.find_first_not_of(' ') != std::string_view::npos) return false;
  std::string filled(input);
  filled += " ~\n";
  const auto theirs = d.libfyaml(filled);
  if (!theirs || !theirs->accepted) return false;
  std::string events = theirs->events;
  const std::size_t last = events.rfind("=VAL :~\n");
  if (last == std::string::npos) return false;
  events.erase(last + 6, 1);
  return events == d.ours.events;
}

// Whether a plain scalar of events holds DEL (shown as \x7F), a C1
// control other than NEL, U+FFFE, U+FFFF or a byte-order mark.
bool a_plain_scalar_holds_a_quoted_only_character(std::string_view events) {
  for (const std::string_view line : lines_of(events)) {
    const auto scalar = scalar_of(line);
    if (!scalar || scalar->style != ':') continue;
    const std::string_view text = scalar->text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\') {
        if (text.substr(i).starts_with("\\x7F")) return true;
        ++i;  // past the escaped character
        continue;
      }
      if (is_quoted_only(text.substr(i))) return true;
    }
  }
  return false;
}

std::string tabs_after_indicators_spaced(std::string_view input,
                                         bool before_compact) {
  const auto indicator = [](char c) {
    return c == '-' || c == '?' || c == ':';
  };
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Whether rest begins or holds a compact collection.
  const auto compact = [&](std::string_view rest) {
    return rest.find(": ") != rest.npos || rest.find(":\t") != rest.npos ||
           rest.ends_with(':') ||
           (!rest.empty() && indicator(rest[0]) &&
            (rest.size() == 1 || blank(rest[1])));
  };
  std::string out;
  for (const std::string_view line : input_lines_of(input)) {
    std::string changed(line);
    bool keep = false;
    std::size_t at = indentation_of(line);
    while (at + 1 < line.size() && indicator(line[at]) && blank(line[at + 1])) {
      const std::size_t run = at + 1;
      at = line.find_first_not_of(" \t", run);
      const std::size_t end = at == std::string_view::npos ? line.size() : at;
      const bool tab = line.substr(run, end - run).find('\t') != line.npos;
      if (tab && !before_compact && compact(line.substr(end))) keep = true;
      for (std::size_t i = run; i < end; ++i) changed[i] = ' ';
      if (at == std::string_view::npos) break;
    }
    out.append(keep ? std::string(line) : changed);
    out.push_back('\n');
  }
  if (!input.ends_with('\n') && !input.ends_with('\r') && !out.empty()) {
    out.pop_back();
  }
  return out;
}

std::string colon_after_plain_node_spaced(std::string_view input,
                                          std::size_t which) {
  std::string out;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    out.push_back(input[i]);
    if (input[i] != ':' || i + 1 >= input.size() ||
        std::string_view(" \t\r\n,[]{}").find(input[i + 1]) !=
            std::string_view::npos) {
      continue;
    }
    // A blank or a line start before the ':', and before that no
    // JSON-like node: properties (an anchor's name may end in a quote), or
    // anything that does not end in a quote or a closing bracket.
    if (i > 0 && input[i - 1] != ' ' && input[i - 1] != '\t' &&
        input[i - 1] != '\n' && input[i - 1] != '\r') {
      continue;
    }
    const std::size_t before = i == 0
                                   ? std::string_view::npos
                                   : input.find_last_not_of(" \t\r\n", i - 1);
    if (before != std::string_view::npos &&
        std::string_view("\"']}").find(input[before]) !=
            std::string_view::npos) {
      const std::size_t word = input.find_last_of(" \t\r\n[]{},", before);
      const char first = input[word == std::string_view::npos ? 0 : word + 1];
      if (first != '&' && first != '!') continue;
    }
    if (seen++ == which) {
      out.push_back(' ');
      out.append(input.substr(i + 1));
      return out;
    }
  }
  return out;
}

std::string lone_carriage_returns_spaced(std::string_view input) {
  std::string out(input);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) {
      out[i] = ' ';
    }
  }
  return out;
}

std::string flow_lines_joined(std::string_view input) {
  const std::size_t first = input.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || input[first] != '{') {
    return std::string(input);
  }
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c != '\n' && c != '\r') {
      out.push_back(c);
      continue;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
      out.pop_back();
    }
    std::size_t next = i + 1;
    while (next < input.size() && std::string_view(" \t\r\n").find(
                                      input[next]) != std::string_view::npos) {
      ++next;
    }
    if (next == input.size()) {
      out.push_back('\n');
      break;
    }
    out.push_back(' ');
    i = next - 1;
  }
  return out;
}

bool libfyaml_reads_empty_nodes_filled(const Difference& d) {
  std::string filled;
  bool changed = false;
  for (const std::string_view line : input_lines_of(d.input)) {
    const std::size_t at = indentation_of(line);
    const std::string_view rest = line.substr(at);
    filled.append(line.substr(0, at));
    if (rest.starts_with('-') &&
        rest.find_first_not_of(" \t", 1) == std::string_view::npos) {
      filled.append("- ~");
      changed = true;
    } else if (rest == ":" || rest.starts_with(": ")) {
      filled.append("~ ");
      filled.append(rest);
      changed = true;
    } else {
      filled.append(rest);
    }
    filled.push_back('\n');
  }
  if (!changed) return false;
  const auto theirs = d.libfyaml(filled);
  if (!theirs || !theirs->accepted) return false;
  std::string events;
  for (const std::string_view line : lines_of(theirs->events)) {
    events.append(line == "=VAL :~" ? std::string_view("=VAL :") : line);
    events.push_back('\n');
  }
  return events == d.ours.events;
}

std::string colon_scalars_as_pairs(std::string_view events) {
  std::string out;
  std::vector<bool> in_flow_sequence;
  for (const std::string_view line : lines_of(events)) {
    if (line.starts_with("+SEQ") || line.starts_with("+MAP")) {
      in_flow_sequence.push_back(line.starts_with("+SEQ") &&
                                 line.find("[]") != std::string_view::npos);
    } else if ((line.starts_with("-SEQ") || line.starts_with("-MAP")) &&
               !in_flow_sequence.empty()) {
      in_flow_sequence.pop_back();
    }
    const auto scalar = scalar_of(line);
    if (scalar && scalar->style == ':' && scalar->text.size() > 1 &&
        scalar->text.starts_with(':') && !in_flow_sequence.empty() &&
        in_flow_sequence.back()) {
      out += "+MAP {}\n";
      out += line.substr(0, line.size() - scalar->text.size());
      out += "\n=VAL :";
      out += scalar->text.substr(1);
      out += "\n-MAP\n";
      continue;
    }
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

std::string top_level_block_text_indented(std::string_view input) {
  std::size_t at = input.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return std::string(input);
  at = input.rfind('\n', at) == std::string_view::npos
           ? 0
           : input.rfind('\n', at) + 1;  // the header line's start
  std::string_view header = input.substr(at);
  if (header.starts_with("--- ")) header.remove_prefix(4);
  if (!header.starts_with('|') && !header.starts_with('>')) {
    return std::string(input);
  }
  std::string out(input.substr(0, at));
  for (std::size_t i = at; i < input.size(); ++i) {
    out.push_back(input[i]);
    const bool line_break =
        input[i] == '\n' ||
        (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'));
    if (!line_break) continue;
    const std::string_view next = input.substr(i + 1);
    if (next.starts_with("---") || next.starts_with("...")) {
      out.append(next);  // the scalar ended
      return out;
    }
    if (!next.empty() && next[0] != '\n' && next[0] != '\r') out.push_back(' ');
  }
  return out;
}

std::string escaped_spaces_before_breaks_as_hex(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\\' && i + 1 < input.size() && input[i + 1] == ' ') {
      // Blanks may stand between it and the break; they are trimmed.
      const std::size_t after = input.find_first_not_of(" \t", i + 2);
      if (after != std::string_view::npos &&
          (input[after] == '\n' || input[after] == '\r')) {
        out += "\\x20";
        ++i;
        continue;
      }
    }
    out.push_back(input[i]);
    if (input[i] == '\\' && i + 1 < input.size()) out.push_back(input[++i]);
  }
  return out;
}

std::string leading_tabs_spaced(std::string_view input) {
  std::string out;
  for (const std::string_view line : input_lines_of(input)) {
    const std::size_t content = line.find_first_not_of(" \t");
    std::string changed(line);
    if (content != std::string_view::npos && line[content] != '#') {
      for (std::size_t i = 0; i < content; ++i) changed[i] = ' ';
    }
    out.append(changed);
    out.push_back('\n');
  }
  if (!input.ends_with('\n') && !input.ends_with('\r') && !out.empty()) {
    out.pop_back();
  }
  return out;
}

std::string crlf_made_lf(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') {
      continue;
    }
    out.push_back(input[i]);
  }
  return out;
}

std::string yaml_versions_made_1_2(std::string_view input) {
  std::string out;
  for (const std::string_view line : input_lines_of(input)) {
    if (line.starts_with("%YAML")) {
      const std::size_t version = line.find_first_not_of(" \t", 5);
      const std::size_t end = line.find_first_of(" \t#", version);
      if (version != std::string_view::npos && version > 5) {
        out.append(line.substr(0, version));
        out.append("1.2");
        if (end != std::string_view::npos) out.append(line.substr(end));
        out.push_back('\n');
        continue;
      }
    }
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace qelt::fuzz
