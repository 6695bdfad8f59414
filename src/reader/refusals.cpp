/*
 * Turns each reason for refusing an input into the one fixed sentence a user reads. The parsing
 * code names only the Refusal where it fails, as read_anchor and read_alias do, and the wording is
 * kept here, apart from the parsing. The texts give no line or column, since ReadFailure has its
 * own members for these. Nothing is allocated and no state is kept.
 */
#include "reader/refusals.h"

namespace qelt::reader {

// The view refers to a string literal, which lives as long as the program, so a caller may keep it
// without copying.
std::string_view refusal_text(Refusal refusal) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // Refusal added without a text.
  switch (refusal) {
    // The same words as the message stopped_by in reader.h starts from before a handler's
    // stop_reason replaces it. The two literals are separate, so a change to one needs the same
    // change to the other.
    case Refusal::none:
      return "stopped by the handler";
    case Refusal::unexpected_in_flow:
      return "unexpected character in a flow collection";
    case Refusal::unexpected_character:
      return "unexpected character";
    case Refusal::tab_before_block_collection:
      return "a tab cannot start a block collection";
    case Refusal::block_collection_not_here:
      return "a block collection cannot start here";
    case Refusal::block_collection_properties_off_line:
      return "properties of a block collection must end their line";
    case Refusal::mapping_not_here:
      return "a mapping cannot start here";
    case Refusal::multi_line_implicit_key:
      return "an implicit key must stay on one line";
    case Refusal::alias_with_properties:
      return "an alias cannot have properties";
    case Refusal::sequence_entry_misindented:
      return "a sequence entry is indented wrongly";
    case Refusal::mapping_key_misindented:
      return "a mapping key is indented wrongly";
    case Refusal::expected_mapping_key:
      return "expected a mapping key";
    case Refusal::key_without_colon:
      return "a mapping key needs ':' after it";
    case Refusal::key_properties_off_key_line:
      return "a key's properties must stand on the key's line";
    case Refusal::unknown_block_header_indicator:
      return "a block scalar's header holds an unknown indicator";
    case Refusal::tab_in_block_scalar_indentation:
      return "a tab where a block scalar's indentation is expected";
    // The two literals join into one text; the blank that ends the first keeps "than" and "the"
    // apart.
    case Refusal::empty_line_past_block_text:
      return "an empty line before a block scalar's text is indented more than "
             "the text";
    case Refusal::forbidden_in_block_scalar:
      return "a character YAML does not allow in a block scalar";
    case Refusal::unclosed_flow:
      return "a flow collection is not closed";
    case Refusal::block_scalar_in_flow:
      return "a block scalar cannot stand inside a flow collection";
    case Refusal::expected_comma_or_bracket:
      return "expected ',' or ']'";
    case Refusal::expected_comma_or_brace:
      return "expected ',' or '}'";
    case Refusal::empty_flow_entry:
      return "a flow collection cannot hold an empty entry";
    case Refusal::properties_before_question_mark:
      return "properties cannot precede '?'";
    // Unlike its neighbours this text blames the reader, not the input.
    case Refusal::no_node:
      return "internal error: no node where one was expected";
    case Refusal::nesting_too_deep:
      return "collections nested too deep";
    case Refusal::two_anchors_or_tags:
      return "a node cannot have two anchors or two tags";
    // Also given when '[' or '{' directly follows: in "&a[1]" the name stops at '[', and the
    // collection would need a space before it.
    case Refusal::properties_without_space:
      return "a node's properties must be followed by a space";
    case Refusal::two_anchors:
      return "a node cannot have two anchors";
    case Refusal::anchor_without_name:
      return "an anchor needs a name";
    case Refusal::two_tags:
      return "a node cannot have two tags";
    // Serves shorthand and verbatim tags alike: both give it when uri_end returns null.
    case Refusal::bad_tag_escape:
      return "a '%' in a tag must begin an escape such as %21";
    // "!e! x" fails here: the handle is "!e!", three characters, and the suffix is empty. A lone
    // "!" passes, because its handle is one character long.
    case Refusal::tag_without_suffix:
      return "a tag needs a suffix after its handle";
    // Covers an empty "!<>", a character a URI cannot hold before the '>', and input that ends
    // before the '>'.
    case Refusal::bad_verbatim_tag:
      return "a verbatim tag must be written as !<uri>";
    case Refusal::alias_without_name:
      return "an alias needs a name";
    // Reported at the '*', not after the name. The name runs on through ':', so "*a: 1" looks for
    // an anchor called "a:", while "*a : 1" looks for "a".
    case Refusal::alias_to_unknown_anchor:
      return "an alias to an anchor not defined before it in the document";
    case Refusal::alias_without_space:
      return "an alias must be followed by a space";
    case Refusal::forbidden_character:
      return "a character YAML does not allow";
    case Refusal::marker_in_quoted:
      return "a document marker inside a quoted scalar";
    case Refusal::tab_in_quoted_indentation:
      return "a tab where a quoted scalar's line needs its indentation";
    case Refusal::quoted_line_underindented:
      return "a quoted scalar's line is not indented enough";
    case Refusal::unclosed_quoted:
      return "a quoted scalar is not closed";
    case Refusal::control_in_quoted:
      return "a control character in a quoted scalar";
    case Refusal::bad_escape:
      return "an invalid escape in a double-quoted scalar";
    case Refusal::marker_in_flow:
      return "a document marker inside a flow collection";
    case Refusal::flow_line_underindented:
      return "a flow collection's line is not indented enough";
    case Refusal::forbidden_in_comment:
      return "a character YAML does not allow in a comment";
    case Refusal::text_after_node:
      return "unexpected text after a node";
    case Refusal::directives_without_start:
      return "directives must be followed by '---'";
    case Refusal::end_before_first_document:
      return "'...' before the first document";
    case Refusal::bare_document_after_end:
      return "a document after '...' must begin with '---'";
    case Refusal::only_start_after_prefix:
      return "after a document and a byte-order mark only '---' may follow";
    case Refusal::text_after_root:
      return "unexpected text after the document's root node";
    case Refusal::directive_without_name:
      return "a directive needs a name";
    case Refusal::forbidden_in_directive:
      return "a character YAML does not allow in a directive";
    case Refusal::second_yaml_directive:
      return "a second %YAML directive";
    case Refusal::yaml_directive_without_version:
      return "a %YAML directive needs a version such as 1.2";
    case Refusal::tag_directive_without_handle:
      return "a %TAG directive needs a handle";
    case Refusal::bad_tag_handle:
      return "a tag handle ends with '!'";
    case Refusal::tag_directive_without_prefix:
      return "a %TAG directive needs a prefix";
    case Refusal::bad_tag_prefix_escape:
      return "a '%' in a tag prefix must begin an escape such as %21";
    case Refusal::bad_tag_prefix_character:
      return "a tag prefix holds a character it cannot hold";
    case Refusal::second_tag_directive:
      return "a second %TAG directive for the same handle";
  }
  // Reached only by a value that matches no case, which an enum can hold through a cast; without
  // this return the function would run off its end, which is undefined behaviour.
  return "";
}

}  // namespace qelt::reader
