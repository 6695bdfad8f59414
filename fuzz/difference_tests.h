// The tests that known_differences.cpp puts together: verdicts, places, and
// changes to the input or the events after which the two readers agree.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/known_differences.h"

namespace qelt::fuzz {

[[nodiscard]] bool only_qelt_rejects(const Difference& d);
[[nodiscard]] bool only_libfyaml_rejects(const Difference& d);
[[nodiscard]] bool both_accept(const Difference& d);
/// Only qelt rejects, with this message.
[[nodiscard]] bool qelt_says(const Difference& d, reader::Refusal refusal);
/// The input from the place of qelt's failure on.
[[nodiscard]] std::string_view failure_place(const Difference& d);

/// Whether libfyaml's reading of changed equals qelt's of the input.
[[nodiscard]] bool libfyaml_agrees_on(const Difference& d,
                                      std::string_view changed);
/// Whether qelt accepts changed and reads it as libfyaml read the input.
[[nodiscard]] bool qelt_reads_as_libfyaml(const Difference& d,
                                          std::string_view changed);
/// As qelt_reads_as_libfyaml, or what is left between the two readings is
/// another known difference (also_known_after).
[[nodiscard]] bool qelt_reads_as_libfyaml_up_to_known(const Difference& d,
                                                      std::string_view changed);
/// Whether libfyaml reads changed as it read the input, and what is left
/// between qelt's reading of changed (tried) and that is another known
/// difference (one level deep).
[[nodiscard]] bool also_known_after(const Difference& d,
                                    std::string_view changed,
                                    const Reading& tried);

/// A C0 control other than tab, line feed and carriage return.
[[nodiscard]] bool is_c0_control(char c);
/// Whether text begins with DEL, a C1 control other than NEL, U+FFFE,
/// U+FFFF or a byte-order mark.
[[nodiscard]] bool is_quoted_only(std::string_view text);

/// Whether a line of the input ends with a block scalar header after
/// "key:", "-", "?" or ":", the next line that is not blank is no more
/// indented than that node's parent, and libfyaml's events hold a block
/// scalar with that line's text.
[[nodiscard]] bool libfyaml_takes_an_outdented_block_text(const Difference& d);
/// Whether libfyaml stopped at a block scalar that qelt reads (see the
/// definition).
[[nodiscard]] bool libfyaml_gives_up_at_a_block_scalar(const Difference& d);
/// Whether qelt reads the input with a line or a few indented more as
/// libfyaml read it (see the definition for the lines tried).
[[nodiscard]] bool indented_more_reads_as_libfyaml(const Difference& d);

/// Events with every run of quotes in a single-quoted text made one.
[[nodiscard]] std::string quote_runs_shortened(std::string_view events);
/// Events with each "=VAL ::x" key before an empty value rewritten as an
/// empty key with the value "x".
[[nodiscard]] std::string colon_keys_as_values(std::string_view events);
/// Events with each run of line breaks before a more-indented line of a
/// folded text made one.
[[nodiscard]] std::string breaks_before_spaced_lines_shortened(
    std::string_view events);

/// The input with each top-level block scalar's indentation indicator one
/// greater.
[[nodiscard]] std::string top_level_indicators_bumped(std::string_view input);
/// The input with a space after each ":" that comes before "," or "}".
[[nodiscard]] std::string colons_spaced(std::string_view input);
/// The input with the tabs that begin its first line holding a node made
/// spaces, unless a block collection begins there.
[[nodiscard]] std::string first_node_tabs_spaced(std::string_view input);

/// Whether events hold an alias with no anchor of its name earlier in its
/// document.
[[nodiscard]] bool an_alias_without_its_anchor(std::string_view events);
/// The input with the tabs of the lines of only white space that end it
/// removed.
[[nodiscard]] std::string blank_line_tabs_removed(std::string_view input);
/// Whether a line up to qelt's failure holds no quote but a character that
/// only quoted scalars may hold (is_quoted_only), or the input holds no
/// quote and such a character anywhere.
[[nodiscard]] bool quoted_only_outside_quotes_before(const Difference& d);

/// Whether a tag of libfyaml's is one of qelt's run on into a flow
/// indicator.
[[nodiscard]] bool libfyaml_runs_a_tag_into_a_flow_indicator(
    const Difference& d);
/// Events with each space after an escaped backslash in a double-quoted
/// text removed.
[[nodiscard]] std::string spaces_after_escaped_backslashes_removed(
    std::string_view events);
/// Whether libfyaml reads the input with each NEL made "N" as qelt reads
/// it, NEL made "N" in qelt's events too.
[[nodiscard]] bool libfyaml_agrees_without_nel(const Difference& d);

/// Whether the input ends without a line break and libfyaml's reading is
/// qelt's but for a line feed at the end of its last block scalar.
[[nodiscard]] bool libfyaml_keeps_a_break_at_the_end(const Difference& d);

/// Whether the input ends with a sequence entry "-" holding nothing, and
/// libfyaml reads it with "~" there as qelt reads it, but for that "~".
[[nodiscard]] bool libfyaml_reads_an_ending_empty_entry_filled(
    const Difference& d);

/// Whether a plain scalar of events holds a character that only quoted
/// scalars may hold (is_quoted_only; DEL as shown, \\x7F).
[[nodiscard]] bool a_plain_scalar_holds_a_quoted_only_character(
    std::string_view events);
/// The input with the tabs among the blanks after each "-", "?" or ":"
/// that begins a line (after its indentation or an earlier such indicator)
/// made spaces; unless before_compact, a line where a tab stands before a
/// compact collection stays as it is.
[[nodiscard]] std::string tabs_after_indicators_spaced(std::string_view input,
                                                       bool before_compact);
/// The input with a space after the which-th (from 0) ":" that a blank or
/// a line start precedes, that no JSON-like node comes before, and that a
/// character other than a blank, a break or a flow indicator follows; the
/// input as it is when there are fewer.
[[nodiscard]] std::string colon_after_plain_node_spaced(std::string_view input,
                                                        std::size_t which);
/// The input with each carriage return that no line feed follows made a
/// space.
[[nodiscard]] std::string lone_carriage_returns_spaced(std::string_view input);
/// An input that begins with a flow mapping on one line: each line break
/// and the blanks around it made one space. (Only a mapping: the pairs of
/// flow sequences keep to one line.)
[[nodiscard]] std::string flow_lines_joined(std::string_view input);
/// Whether libfyaml reads the input with "~" in each sequence entry "-"
/// that holds nothing and before each ":" that begins a line, as qelt
/// reads it, but for those "~".
[[nodiscard]] bool libfyaml_reads_empty_nodes_filled(const Difference& d);

/// Events with each plain scalar ":x" that is an entry of a flow sequence
/// shown as a pair of an empty key (with the scalar's properties) and "x".
[[nodiscard]] std::string colon_scalars_as_pairs(std::string_view events);
/// An input whose first node is a block scalar at the top level: each line
/// after its header, up to a document marker, indented one space more.
[[nodiscard]] std::string top_level_block_text_indented(std::string_view input);
/// The input with each escaped space that only blanks and a line break
/// follow written "\\x20".
[[nodiscard]] std::string escaped_spaces_before_breaks_as_hex(
    std::string_view input);

/// The input with the tabs among the blanks that begin each line holding
/// more than a comment made spaces.
[[nodiscard]] std::string leading_tabs_spaced(std::string_view input);

/// Events with the line feed at the end of the last block scalar removed,
/// when the input ends without a line break (libfyaml keeps one there).
[[nodiscard]] std::string last_block_break_dropped(std::string_view input,
                                                   std::string_view events);
/// The input with each carriage return before a line feed removed, lone
/// ones kept.
[[nodiscard]] std::string crlf_made_lf(std::string_view input);
/// The input with the version of each %YAML directive made 1.2.
[[nodiscard]] std::string yaml_versions_made_1_2(std::string_view input);

}  // namespace qelt::fuzz
