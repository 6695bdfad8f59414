// A node's properties (its anchor and tag) and aliases. Tags come out as
// written: handle and suffix, '%' escapes left as they stand.
#include "reader/chars.h"
#include "reader/parser.h"

namespace qelt::reader {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// Anchor names take any character but blanks, breaks and flow indicators.
const char* anchor_name_end(const char* p, const char* end) {
  while (p < end &&
         !chars::is(*p, chars::blank | chars::line_break | chars::forbidden |
                            chars::flow_indicator)) {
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
  if (!separated(p_, flow)) {
    fail("a node's properties must be followed by a space");
    return false;
  }
  return true;
}

bool Parser::read_anchor(Properties& props) {
  if (!props.anchor.empty()) {
    fail("a node cannot have two anchors");
    return false;
  }
  const char* name = p_ + 1;
  p_ = anchor_name_end(name, end_);
  if (p_ == name) {
    fail("an anchor needs a name");
    return false;
  }
  props.anchor = std::string_view(name, static_cast<std::size_t>(p_ - name));
  return true;
}

bool Parser::read_tag(Properties& props) {
  if (props.tag.form != TagForm::none) {
    fail("a node cannot have two tags");
    return false;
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
  while (p_ < end_ && chars::is(*p_, chars::tag_char)) {
    if (*p_ == '%' && !(end_ - p_ >= 3 && is_hex(p_[1]) && is_hex(p_[2]))) {
      fail("a '%' in a tag must begin an escape such as %21");
      return false;
    }
    p_ += *p_ == '%' ? 3 : 1;
  }
  if (p_ == suffix && handle.size() > 1) {
    fail("a tag needs a suffix after its handle");
    return false;
  }
  props.tag =
      Tag{TagForm::shorthand, handle,
          std::string_view(suffix, static_cast<std::size_t>(p_ - suffix))};
  return true;
}

// "!<uri>": the tag in full, without a handle.
bool Parser::read_verbatim_tag(Properties& props) {
  const char* uri = ++p_;
  while (p_ < end_ && *p_ != '>' && chars::is(*p_, chars::uri_char)) ++p_;
  if (p_ == end_ || *p_ != '>' || p_ == uri) {
    fail("a verbatim tag must be written as !<uri>");
    return false;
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
    fail("an alias needs a name");
    return false;
  }
  const std::string_view anchor(name, static_cast<std::size_t>(p_ - name));
  if (!anchors_.contains(anchor)) {
    fail_at(star,
            "an alias to an anchor not defined before it in the document");
    return false;
  }
  alias_ = Alias{anchor, mark_at(star)};
  json_like_ = false;
  if (!separated(p_, flow)) {
    fail("an alias must be followed by a space");
    return false;
  }
  return true;
}

}  // namespace qelt::reader
