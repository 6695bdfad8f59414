// What the reader refuses, one value for each rule it holds the input to,
// and the text that tells the user. The parser fails with these; the
// fuzz tables of known differences decide by them.
#pragma once

#include <cstdint>
#include <string_view>

namespace qelt::reader {

enum class Refusal : std::uint8_t {
  none,  // not the reader's: a handler stopped the read
  unexpected_in_flow,
  unexpected_character,
  tab_before_block_collection,
  block_collection_not_here,
  block_collection_properties_off_line,
  mapping_not_here,
  multi_line_implicit_key,
  alias_with_properties,
  sequence_entry_misindented,
  mapping_key_misindented,
  expected_mapping_key,
  key_without_colon,
  key_properties_off_key_line,
  unknown_block_header_indicator,
  tab_in_block_scalar_indentation,
  empty_line_past_block_text,
  forbidden_in_block_scalar,
  unclosed_flow,
  block_scalar_in_flow,
  expected_comma_or_bracket,
  expected_comma_or_brace,
  empty_flow_entry,
  properties_before_question_mark,
  no_node,
  nesting_too_deep,
  two_anchors_or_tags,
  properties_without_space,
  two_anchors,
  anchor_without_name,
  two_tags,
  bad_tag_escape,
  tag_without_suffix,
  bad_verbatim_tag,
  alias_without_name,
  alias_to_unknown_anchor,
  alias_without_space,
  forbidden_character,
  marker_in_quoted,
  tab_in_quoted_indentation,
  quoted_line_underindented,
  unclosed_quoted,
  control_in_quoted,
  bad_escape,
  marker_in_flow,
  flow_line_underindented,
  forbidden_in_comment,
  text_after_node,
  directives_without_start,
  end_before_first_document,
  bare_document_after_end,
  only_start_after_prefix,
  text_after_root,
  directive_without_name,
  forbidden_in_directive,
  second_yaml_directive,
  yaml_directive_without_version,
  tag_directive_without_handle,
  bad_tag_handle,
  tag_directive_without_prefix,
  bad_tag_prefix_escape,
  bad_tag_prefix_character,
  second_tag_directive,
};

/// What the user reads for refusal: what the reader expected, or found.
[[nodiscard]] std::string_view refusal_text(Refusal refusal);

}  // namespace qelt::reader
