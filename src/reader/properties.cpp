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
    return fail("a node's properties must be followed by a space");
  }
  return true;
}

bool Parser::read_anchor(Properties& props) {
  if (!props.anchor.empty()) {
    return fail("a node cannot have two anchors");
  }
  const char* name = p_ + 1;
  p_ = anchor_name_end(name, end_);
  if (p_ == name) {
    return fail("an anchor needs a name");
  }
  props.anchor = std::string_view(name, static_cast<std::size_t>(p_ - name));
  return true;
}

bool Parser::read_tag(Properties& props) {
  if (props.tag.form != TagForm::none) {
    return fail("a node cannot have two tags");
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
    return fail("a '%' in a tag must begin an escape such as %21");
  }
  p_ = suffix_end;
  if (p_ == suffix && handle.size() > 1) {
    return fail("a tag needs a suffix after its handle");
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
    return fail("a '%' in a tag must begin an escape such as %21");
  }
  if (p_ == end_ || *p_ != '>' || p_ == uri) {
    return fail("a verbatim tag must be written as !<uri>");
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
    return fail("an alias needs a name");
  }
  const std::string_view anchor(name, static_cast<std::size_t>(p_ - name));
  if (!anchors_.contains(anchor)) {
    return fail_at(
        star, "an alias to an anchor not defined before it in the document");
  }
  alias_ = Alias{anchor, mark_at(star)};
  json_like_ = false;
  if (!separated(p_, flow)) {
    return fail("an alias must be followed by a space");
  }
  return true;
}

}  // namespace qelt::reader
