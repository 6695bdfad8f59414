// A node's properties (its anchor and tag) and aliases. Tags come out as
// written: handle and suffix, '%' escapes left as they stand.
#include "reader/chars.h"
#include "reader/parser.h"

namespace qelt::reader {
namespace {

// Anchor names take any printable character but blanks, breaks and flow
// indicators; what ends one must be a separator, else the name fails.
const char* anchor_name_end(const char* p, const char* end) {
  while (p < end &&
         !chars::is(*p, chars::blank | chars::line_break | chars::forbidden |
                            chars::flow_indicator) &&
         !(chars::is(*p, chars::suspect) && chars::outside_printable(p, end))) {
    ++p;
  }
  return p;
}

}  // namespace

bool Parser::read_property(Properties& props, bool flow) {
  if (props.empty()) {
    props.start = p_;
    props.tab_before = tab_before_;
  }
  const bool read = *p_ == '&' ? read_anchor(props) : read_tag(props);
  if (!read) return false;
  // An empty node may end at a flow indicator ([!, a]); content needs a
  // space before it, a flow collection's bracket too.
  if (!separated(p_, flow) || (p_ < end_ && (*p_ == '[' || *p_ == '{'))) {
    return fail(Refusal::properties_without_space);
  }
  return true;
}

bool Parser::read_anchor(Properties& props) {
  if (!props.anchor.empty()) {
    return fail(Refusal::two_anchors);
  }
  const char* name = p_ + 1;
  p_ = anchor_name_end(name, end_);
  if (p_ == name) {
    return fail(Refusal::anchor_without_name);
  }
  props.anchor = std::string_view(name, static_cast<std::size_t>(p_ - name));
  return true;
}

bool Parser::read_tag(Properties& props) {
  if (props.tag.form != TagForm::none) {
    return fail(Refusal::two_tags);
  }
  const char* start = p_++;
  if (p_ < end_ && *p_ == '<') return read_verbatim_tag(props);
  const char* word = p_;
  while (p_ < end_ && chars::is(*p_, chars::word)) ++p_;
  const char* suffix = word;
  if (p_ < end_ && *p_ == '!') {
    suffix = ++p_;  // "!!" or a named handle such as "!e!"
  } else {
    p_ = word;
  }
  const std::string_view handle(start,
                                static_cast<std::size_t>(suffix - start));
  const char* suffix_end = chars::uri_end(p_, end_, chars::tag_char);
  if (suffix_end == nullptr) {
    return fail(Refusal::bad_tag_escape);
  }
  p_ = suffix_end;
  if (p_ == suffix && handle.size() > 1) {
    return fail(Refusal::tag_without_suffix);
  }
  props.tag =
      Tag{TagForm::shorthand, handle,
          std::string_view(suffix, static_cast<std::size_t>(p_ - suffix))};
  return true;
}

// "!<uri>": the tag in full, without a handle.
bool Parser::read_verbatim_tag(Properties& props) {
  const char* uri = ++p_;
  p_ = chars::uri_end(p_, end_, chars::uri_char);
  if (p_ == nullptr) {
    p_ = uri;
    return fail(Refusal::bad_tag_escape);
  }
  if (p_ == end_ || *p_ != '>' || p_ == uri) {
    return fail(Refusal::bad_verbatim_tag);
  }
  props.tag = Tag{TagForm::verbatim,
                  {},
                  std::string_view(uri, static_cast<std::size_t>(p_ - uri))};
  ++p_;
  return true;
}

bool Parser::read_alias(bool flow) {
  const char* star = p_;
  const char* name = p_ + 1;
  p_ = anchor_name_end(name, end_);
  if (p_ == name) {
    return fail(Refusal::alias_without_name);
  }
  const std::string_view anchor(name, static_cast<std::size_t>(p_ - name));
  if (!anchors_.contains(anchor)) {
    return fail_at(star, Refusal::alias_to_unknown_anchor);
  }
  alias_ = Alias{anchor, mark_at(star)};
  json_like_ = false;
  if (!separated(p_, flow)) {
    return fail(Refusal::alias_without_space);
  }
  return true;
}

}  // namespace qelt::reader
