#include "fuzz/known_differences.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz/difference_tests.h"
#include "fuzz/event_text.h"
#include "reader/reader.h"

namespace qelt::fuzz {
namespace {

// The refusals of what stands inside a quoted scalar.
bool is_about_quoted_scalars(reader::Refusal refusal) {
  using reader::Refusal;
  switch (refusal) {
    case Refusal::marker_in_quoted:
    case Refusal::tab_in_quoted_indentation:
    case Refusal::quoted_line_underindented:
    case Refusal::unclosed_quoted:
    case Refusal::control_in_quoted:
    case Refusal::bad_escape:
      return true;
    default:
      return false;
  }
}

struct Known {
  const char* what;
  bool (*applies)(const Difference&);
};

// Refusals by which qelt refuses what a rule of YAML 1.2.2 forbids and
// libfyaml lets through; each was checked on the inputs that showed it.
struct KnownRefusal {
  reader::Refusal refusal;
  const char* rule;
};
constexpr KnownRefusal refusals[] = {
    // l-directive-document (rule 208) is l-directive+ l-explicit-document.
    {reader::Refusal::directives_without_start, "208"},
    // After a document without "...", a prefix (a byte-order mark and
    // comments) comes before an l-explicit-document or the end (211).
    {reader::Refusal::only_start_after_prefix, "211"},
    // ns-yaml-directive, ns-tag-directive (rules 86, 88-95).
    {reader::Refusal::yaml_directive_without_version, "86-87"},
    {reader::Refusal::tag_directive_without_handle, "88"},
    {reader::Refusal::tag_directive_without_prefix, "88, 93"},
    {reader::Refusal::bad_tag_handle, "89-92"},
    // "It is an error for an alias node to use an anchor that does not
    // previously occur in the document" (3.2.2.2).
    {reader::Refusal::alias_to_unknown_anchor, "104"},
    // c-ns-shorthand-tag needs a suffix; c-verbatim-tag a URI (97-100).
    {reader::Refusal::tag_without_suffix, "100"},
    {reader::Refusal::bad_verbatim_tag, "98"},
    // "%" in a URI begins two hex digits (rule 39).
    {reader::Refusal::bad_tag_escape, "39"},
    {reader::Refusal::bad_tag_prefix_escape, "39, 93-95"},
    // c-b-block-header (rules 162-165): only indentation and chomping.
    {reader::Refusal::unknown_block_header_indicator, "162"},
    // Leading empty lines of a block scalar hold no more spaces than its
    // first text line (8.1.1.1, rule 171 l-empty).
    {reader::Refusal::empty_line_past_block_text, "171"},
    // Block scalars are block nodes only (rules 196-200).
    {reader::Refusal::block_scalar_in_flow, "199"},
    // Flow entries are separated by single commas (rules 138, 140).
    {reader::Refusal::empty_flow_entry, "138, 140"},
    // Flow lines inside a block node are indented (s-flow-line-prefix, 69).
    {reader::Refusal::flow_line_underindented, "69"},
    {reader::Refusal::quoted_line_underindented, "69, 112, 114"},
    // c-forbidden lines end the document (rules 206-207).
    {reader::Refusal::marker_in_flow, "206"},
    {reader::Refusal::marker_in_quoted, "206"},
    // A single pair's implicit key is one line (ns-s-implicit-yaml-key, 154).
    {reader::Refusal::multi_line_implicit_key, "154"},
    // Properties of a block collection end their line (s-l+block-collection,
    // rule 200), and tabs are no indentation (rule 63).
    {reader::Refusal::block_collection_properties_off_line, "200"},
    {reader::Refusal::tab_before_block_collection, "63, 200"},
    // One %YAML and one %TAG per handle in a document (6.8.1, 6.8.2.2);
    // a prefix is URI characters (ns-tag-prefix, rules 93-95).
    {reader::Refusal::second_yaml_directive, "86"},
    {reader::Refusal::second_tag_directive, "88"},
    {reader::Refusal::bad_tag_prefix_character, "93-95"},
    // An alias node is "*" and a name, without properties (rule 104; an
    // alias "cannot specify any properties", 7.1).
    {reader::Refusal::alias_with_properties, "104"},
    // An implicit key is one line, properties and all (rule 154).
    {reader::Refusal::key_properties_off_key_line, "154"},
};

// Each difference where qelt is right, and what decides it (rules are
// productions of YAML 1.2.2).
constexpr Known known[] = {
    // --- libfyaml accepts what YAML does not allow.
    {"qelt refuses what a rule forbids",
     [](const Difference& d) {
       return only_qelt_rejects(d) &&
              std::any_of(std::begin(refusals), std::end(refusals),
                          [&](const KnownRefusal& known_refusal) {
                            return d.ours.refusal == known_refusal.refusal;
                          });
     }},
    // A stream holds only the printable set (rule 1, c-printable): no C0
    // control but tab, line feed and carriage return anywhere.
    {"a C0 control character",
     [](const Difference& d) {
       return !d.ours.accepted &&
              std::any_of(d.input.begin(), d.input.end(), is_c0_control);
     }},
    // DEL, C1 controls but NEL, U+FFFE and U+FFFF only inside quoted
    // scalars (nb-json, rules 2, 107, 118); a byte-order mark there too and
    // where a stream or document begins (rules 3, 202). A control
    // character that qelt refuses inside quotes is not counted here.
    {"a character outside quotes that only quotes may hold",
     [](const Difference& d) {
       return only_qelt_rejects(d) &&
              d.ours.refusal != reader::Refusal::control_in_quoted &&
              (is_quoted_only(failure_place(d)) ||
               quoted_only_outside_quotes_before(d));
     }},
    {"a character that only quotes may hold, in a plain scalar of libfyaml's",
     [](const Difference& d) {
       return only_qelt_rejects(d) &&
              a_plain_scalar_holds_a_quoted_only_character(d.theirs.events);
     }},
    // "It is an error for an alias node to use an anchor that does not
    // previously occur in the document" (3.2.2.2).
    {"an alias without its anchor",
     [](const Difference& d) {
       return only_qelt_rejects(d) &&
              an_alias_without_its_anchor(d.theirs.events);
     }},
    // After an implicit key's ":" (rule 195) or "---" (rule 207) a block
    // collection starts only on a later line: s-l+block-collection (rule
    // 200) begins with s-l-comments. Only "-", "?" and an explicit ":" take
    // compact collections (rules 185, 193).
    {"a block collection on the line of an implicit key or '---'",
     [](const Difference& d) {
       if (!qelt_says(d, reader::Refusal::block_collection_not_here) &&
           !qelt_says(d, reader::Refusal::mapping_not_here) &&
           !(qelt_says(d, reader::Refusal::text_after_node) &&
             failure_place(d).starts_with(':'))) {
         return false;
       }
       std::string_view before = line_before(d.input, failure_place(d));
       while (!before.empty() &&
              (before.back() == ' ' || before.back() == '\t')) {
         before.remove_suffix(1);
       }
       return before.ends_with(':') || before.find(": ") != before.npos ||
              before.find(":\t") != before.npos || before.starts_with("---");
     }},
    // A compact collection follows "-", "?" or ":" after spaces only
    // (s-indent(m) in s-l+block-indented, rules 63, 185).
    {"a tab before a compact collection",
     [](const Difference& d) {
       if (!qelt_says(d, reader::Refusal::block_collection_not_here) &&
           !qelt_says(d, reader::Refusal::mapping_not_here) &&
           !(qelt_says(d, reader::Refusal::text_after_node) &&
             failure_place(d).starts_with(':'))) {
         return false;
       }
       const std::string_view place = failure_place(d);
       std::string_view before = line_before(d.input, place);
       if (place.starts_with(':')) {
         // The key before the ':' of a compact mapping.
         const std::size_t key = before.find_last_of(" \t");
         before = before.substr(0, key == before.npos ? 0 : key + 1);
       }
       const std::size_t blanks = before.find_last_not_of(" \t");
       return (blanks != std::string_view::npos &&
               std::string_view("-?:").find(before[blanks]) != before.npos &&
               before.substr(blanks).find('\t') != before.npos) ||
              qelt_reads_as_libfyaml_up_to_known(
                  d, tabs_after_indicators_spaced(d.input, true));
     }},
    // Tabs are no indentation (s-indent, rule 63): a block collection's
    // key or entry, or the line of a node, is not indented by them.
    {"a tab in the indentation of a line",
     [](const Difference& d) {
       // Where qelt stopped, on a line begun by blanks with a tab, outside
       // quotes (a quoted scalar's lines may begin with tabs: rule 69).
       if (!only_qelt_rejects(d) || is_about_quoted_scalars(d.ours.refusal)) {
         return false;
       }
       const std::string_view before = line_before(d.input, failure_place(d));
       if (before.substr(0, before.find_first_not_of(" \t")).find('\t') ==
           std::string_view::npos) {
         return false;
       }
       return qelt_reads_as_libfyaml_up_to_known(d,
                                                 leading_tabs_spaced(d.input));
     }},
    // "#" begins a comment only after white space (rule 75, c-nb-comment
    // -text in s-b-comment, rule 77), and cannot begin a plain scalar (126).
    {"a '#' that begins no comment",
     [](const Difference& d) {
       if (!only_qelt_rejects(d)) return false;
       const std::string_view place = failure_place(d);
       const std::string_view before = line_before(d.input, place);
       return place.starts_with('#') && !before.empty() &&
              before.back() != ' ' && before.back() != '\t';
     }},
    // ns-tag-char (rule 40) and ns-anchor-char (rule 102) hold no flow
    // indicator, a tag no "!" after its handle; properties are followed by
    // separation (rule 96).
    {"'!' or a flow indicator right after a tag or an anchor",
     [](const Difference& d) {
       if (!qelt_says(d, reader::Refusal::properties_without_space)) {
         return false;
       }
       const std::string_view place = failure_place(d);
       return !place.empty() &&
              std::string_view("!,[]{}").find(place[0]) != place.npos &&
              line_before(d.input, place).find_first_of("!&") != place.npos;
     }},
    {"a flow indicator in a tag",
     [](const Difference& d) {
       const auto tags = tags_of(d.theirs.events);
       return (only_qelt_rejects(d) &&
               std::any_of(tags.begin(), tags.end(),
                           [](std::string_view tag) {
                             return tag.find_first_of(",[]{}") != tag.npos;
                           })) ||
              libfyaml_runs_a_tag_into_a_flow_indicator(d);
     }},
    // "-", "?" and ":" begin a plain scalar only before an ns-plain-safe
    // character (rule 126); alone they are indicators.
    {"an indicator read as a plain scalar",
     [](const Difference& d) {
       const auto lines = lines_of(d.theirs.events);
       return only_qelt_rejects(d) &&
              std::any_of(lines.begin(), lines.end(), [](std::string_view l) {
                const auto scalar = scalar_of(l);
                return scalar && scalar->style == ':' &&
                       (scalar->text == "-" || scalar->text == "?" ||
                        scalar->text == ":");
              });
     }},
    // A ":" followed by an ns-plain-safe character is no value indicator
    // (c-ns-flow-map-separate-value, rule 147), after an alias too.
    {"':x' read as a value indicator",
     [](const Difference& d) {
       if (!qelt_says(d, reader::Refusal::expected_comma_or_bracket) &&
           !qelt_says(d, reader::Refusal::expected_comma_or_brace)) {
         return false;
       }
       const std::string_view place = failure_place(d);
       return place.size() > 1 && place[0] == ':' &&
              std::string_view(" \t\r\n,[]{}").find(place[1]) == place.npos;
     }},
    // After a node that is not JSON-like, ":" is a value indicator only
    // before white space or a flow indicator (rules 147, 149); otherwise
    // it begins a plain scalar (rule 126).
    {"':x' read as a value indicator after a plain node",
     [](const Difference& d) {
       if (!only_qelt_rejects(d)) return false;
       // The first few such colons, one at a time: libfyaml misreads the
       // first it meets, and what it reads after may be text. Where it
       // reads ":x" and ": x" alike it has nothing to say about the rest,
       // which then is not compared.
       for (std::size_t which = 0; which < 4; ++which) {
         const std::string changed =
             colon_after_plain_node_spaced(d.input, which);
         if (changed == d.input) return false;
         if (qelt_reads_as_libfyaml(d, changed)) return true;
         const auto theirs = d.libfyaml(changed);
         if (theirs && theirs->accepted && theirs->events == d.theirs.events) {
           return true;
         }
       }
       return false;
     }},
    // A carriage return alone is a line break (b-break, rules 24-28).
    {"a carriage return read as no line break",
     [](const Difference& d) {
       return only_qelt_rejects(d) &&
              qelt_reads_as_libfyaml(d, lone_carriage_returns_spaced(d.input));
     }},
    // Inside a document that "..." has not ended, a line cannot begin with
    // "%": directives come only at the start of the stream or after "..."
    // (l-yaml-stream, rule 211), and "%" cannot begin a plain scalar (126).
    {"a directive inside a document",
     [](const Difference& d) {
       return only_qelt_rejects(d) && d.ours.column == 1 &&
              failure_place(d).starts_with('%');
     }},
    // A block scalar's content is indented more than its parent node
    // (auto-detected, m is at least 1: rules 170, 174, 185).
    {"a block scalar's text no more indented than its parent",
     [](const Difference& d) {
       // qelt refuses what follows, or reads it as the nodes it is.
       return (only_qelt_rejects(d) || both_accept(d)) &&
              libfyaml_takes_an_outdented_block_text(d);
     }},
    // Each line of a node is indented by at least its node's indentation
    // (s-indent, s-flow-line-prefix, rules 63, 69; tabs are no indentation);
    // libfyaml reads some lines indented less as if they were not.
    {"a line indented less than its node",
     [](const Difference& d) {
       return only_qelt_rejects(d) && indented_more_reads_as_libfyaml(d);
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
    // Lines of only white space that end the input are blank, tabs and
    // all (s-l-comments, l-comment, rules 78-79).
    {"a tab in a blank line",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) &&
              libfyaml_agrees_on(d, blank_line_tabs_removed(d.input));
     }},
    // A sequence entry may hold an empty node (c-l-block-seq-entry and
    // s-l+block-indented, rules 183, 185), the last one too.
    {"an empty entry that ends the input",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) &&
              libfyaml_reads_an_ending_empty_entry_filled(d);
     }},
    // Any node may be empty: a sequence entry (rules 183, 185) and an
    // implicit key before ":" (ns-l-block-map-implicit-entry, rule 194).
    {"an empty entry or key",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) && libfyaml_reads_empty_nodes_filled(d);
     }},
    // Inside a flow mapping a key may span lines (ns-flow-map-implicit-entry
    // builds on ns-flow-yaml-node, rules 144-145: only the pairs of flow
    // sequences and block keys keep to one line, rule 154).
    {"a key of several lines in a flow mapping",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) &&
              libfyaml_agrees_on(d, flow_lines_joined(d.input));
     }},
    // Tabs separate too before the first node (s-separate-in-line, 66).
    {"a tab before the first node",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) &&
              libfyaml_agrees_on(d, first_node_tabs_spaced(d.input));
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
       const auto theirs = lines_of(d.theirs.events);
       return tagged != ours.end() &&
              static_cast<std::size_t>(tagged - ours.begin()) >=
                  theirs.size() &&
              std::equal(theirs.begin(), theirs.end(), ours.begin());
     }},
    // A "%" and any two hex digits are a URI character (rule 39); libfyaml
    // refuses escapes whose bytes are not UTF-8.
    {"a tag escape that is not UTF-8",
     [](const Difference& d) {
       const auto tags = tags_of(d.ours.events);
       return only_libfyaml_rejects(d) &&
              std::any_of(tags.begin(), tags.end(), [](std::string_view tag) {
                return !base::is_valid_utf8(tag);
              });
     }},
    // In a single-quoted scalar each "''" is one quote (rule 117,
    // c-quoted-quote); libfyaml makes 2k - 1 quotes of k in a row.
    {"quotes in a row in a single-quoted scalar",
     [](const Difference& d) {
       return both_accept(d) && quote_runs_shortened(d.ours.events) ==
                                    quote_runs_shortened(d.theirs.events);
     }},
    // A ":" followed by an ns-plain-safe character is no value indicator
    // (rule 147): in "{?\n:x}" and "{!!str :x}" the key is the plain ":x"
    // (rule 126).
    {"':x' read as a value after an empty key",
     [](const Difference& d) {
       return both_accept(d) &&
              colon_keys_as_values(d.ours.events) == d.theirs.events;
     }},
    // A ":" before "," or "}" is a value indicator with an empty value
    // (rule 147), after a key of several lines too (rule 144); libfyaml
    // refuses it unless a space follows the ":".
    {"an empty value right after the ':' of a flow key",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) &&
              libfyaml_agrees_on(d, colons_spaced(d.input));
     }},
    // In a folded scalar, the line break and the empty lines before a
    // more-indented line are all kept (b-l-spaced, l-nb-diff-lines, rules
    // 179, 182); libfyaml drops one.
    {"empty lines before a more-indented line of a folded scalar",
     [](const Difference& d) {
       if (!both_accept(d)) return false;
       const std::string ours =
           breaks_before_spaced_lines_shortened(d.ours.events);
       // With the line feed libfyaml keeps at the end of the input, too.
       return ours == breaks_before_spaced_lines_shortened(d.theirs.events) ||
              ours == breaks_before_spaced_lines_shortened(
                          last_block_break_dropped(d.input, d.theirs.events));
     }},
    // Decided for qelt: a top-level block scalar's indentation indicator
    // counts from n = -1 (l-bare-document, rule 207; c-l+literal(n), 170),
    // so "|1" takes text from column 0; libfyaml counts from 0, as qelt
    // does with the indicator one greater.
    {"the indentation indicator of a top-level block scalar",
     [](const Difference& d) {
       return both_accept(d) &&
              qelt_reads_as_libfyaml(d, top_level_indicators_bumped(d.input));
     }},
    // The same, read by libfyaml from the column its own count gives: a
    // top-level block scalar's text may begin at column 0, and a "#" or
    // "%" line there is text (l-nb-literal-text, rules 170-174).
    {"a top-level block scalar's text at column 0",
     [](const Difference& d) {
       const std::string changed = top_level_block_text_indented(d.input);
       if (changed == d.input) return false;
       const auto theirs = d.libfyaml(changed);
       if (!theirs || theirs->accepted != d.ours.accepted) return false;
       // With the fault below too: a line feed kept at the end.
       return !d.ours.accepted || theirs->events == d.ours.events ||
              last_block_break_dropped(d.input, theirs->events) ==
                  d.ours.events;
     }},
    // An escaped space is content, so it stays before a line break that
    // folds (ns-esc-space, s-double-break, rules 50, 73, 112); libfyaml
    // drops it and the folded space.
    {"an escaped space before a line break",
     [](const Difference& d) {
       return both_accept(d) &&
              libfyaml_agrees_on(d,
                                 escaped_spaces_before_breaks_as_hex(d.input));
     }},
    // ":" before an ns-plain-safe character begins a plain scalar (rule
    // 126), so "[! :b]" holds the tagged scalar ":b", not a pair.
    {"':x' read as a pair in a flow sequence",
     [](const Difference& d) {
       return both_accept(d) &&
              colon_scalars_as_pairs(d.ours.events) == d.theirs.events;
     }},
    // Where a stream or document may begin, a byte-order mark is part of
    // the document prefix (rules 202, 211), not of the content.
    {"a byte-order mark kept as content",
     [](const Difference& d) {
       return libfyaml_agrees_on(d, without(d.input, "\xef\xbb\xbf"));
     }},
    // An escaped line break adds nothing, whatever comes before it
    // (s-double-escaped, rule 112): a double-quoted a, three backslashes,
    // a line break and b read as a, one backslash, b; libfyaml puts a
    // space after the backslash.
    {"an escaped line break after an escaped backslash",
     [](const Difference& d) {
       return both_accept(d) &&
              (d.input.find("\\\\\\\n") != std::string_view::npos ||
               d.input.find("\\\\\\\r") != std::string_view::npos) &&
              spaces_after_escaped_backslashes_removed(d.ours.events) ==
                  spaces_after_escaped_backslashes_removed(d.theirs.events);
     }},
    // NEL (U+0085) is neither a line break nor a space in YAML 1.2 (b-char
    // and s-white, rules 26, 31-33; 5.4): it is content, in anchors too.
    {"NEL read as a line break or a space",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) && libfyaml_agrees_without_nel(d);
     }},
    // Tabs may separate "?", "-" and ":" from a node on their line
    // (s-separate-in-line, rule 66), though not from a compact collection.
    {"a tab after an indicator",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) &&
              libfyaml_agrees_on(d,
                                 tabs_after_indicators_spaced(d.input, false));
     }},
    // The end of the input stands in for a block scalar's last line break,
    // and there is then none to keep (b-chomped-last, rule 165); libfyaml
    // keeps a line feed.
    {"a block scalar that ends the input without a line break",
     [](const Difference& d) {
       return both_accept(d) && libfyaml_keeps_a_break_at_the_end(d);
     }},
    // A carriage return and line feed are one line break (b-break, rule
    // 28), so "\r\n" inside a quoted scalar folds as "\n" does (rule 73).
    {"a carriage return and line feed read as two line breaks",
     [](const Difference& d) {
       return d.input.find("\r\n") != std::string_view::npos &&
              (libfyaml_agrees_on(d, without(d.input, "\r")) ||
               libfyaml_agrees_on(d, crlf_made_lf(d.input)));
     }},

    // qelt reads a %YAML directive for its form and takes any version.
    {"a %YAML version other than 1.x",
     [](const Difference& d) {
       return only_libfyaml_rejects(d) &&
              libfyaml_agrees_on(d, yaml_versions_made_1_2(d.input));
     }},

    // --- qelt's narrowings (reader.h; tests/suite/narrowed.txt) and bound.
    {"a bare document after '...'",
     [](const Difference& d) {
       return qelt_says(d, reader::Refusal::bare_document_after_end);
     }},
    {"'...' before the first document",
     [](const Difference& d) {
       return qelt_says(d, reader::Refusal::end_before_first_document);
     }},
    {"a named tag handle without %TAG",
     [](const Difference& d) {
       // yaml-events shows such a tag as written: <!name!suffix>.
       const auto tags = tags_of(d.ours.events);
       return only_libfyaml_rejects(d) &&
              std::any_of(tags.begin(), tags.end(), [](std::string_view tag) {
                return tag.starts_with("<!") && tag.find('!', 2) != tag.npos;
              });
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

bool is_a_known_refusal(reader::Refusal refusal) {
  return std::any_of(std::begin(refusals), std::end(refusals),
                     [&](const KnownRefusal& known_refusal) {
                       return refusal == known_refusal.refusal;
                     });
}

const char* known_difference(const Difference& difference) {
  for (const Known& known_one : known) {
    if (known_one.applies(difference)) return known_one.what;
  }
  return nullptr;
}

}  // namespace qelt::fuzz
