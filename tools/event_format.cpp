/*
 * Turns reader events into lines of text in text_, in a notation like "+MAP" or "=VAL :web". A
 * document's start stores its tag directives, and the nodes that follow resolve their tags against
 * them. Handlers with anchors, tags or scalar text append the pieces to text_ first and then let
 * put() add the place, if wanted, and the line break.
 */
#include "tools/event_format.h"

#include "base/hex.h"

namespace qelt::tools {
namespace {

// Used for "!!" only when the document does not bind that handle itself.
constexpr std::string_view secondary_prefix = "tag:yaml.org,2002:";

// A shorthand suffix names a URI piece, so %21 stands for "!". A "%" that
// is not followed by two hex digits (the reader refuses one) is kept.
void append_decoded(std::string& out, std::string_view suffix) {
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (suffix[i] == '%' && i + 2 < suffix.size()) {
      const int high = base::hex_digit_value(suffix[i + 1]);
      const int low = base::hex_digit_value(suffix[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Together with the loop's own step this passes all three characters, so decoded output is
        // not decoded again: "%2521" gives "%21". A "%" with fewer than two characters after it is
        // kept.
        i += 2;
        continue;
      }
    }
    out.push_back(suffix[i]);
  }
}

const reader::TagDirective* find_directive(
    std::string_view handle, std::span<const reader::TagDirective> directives) {
  // The first directive with the handle wins, and the pointer refers into the caller's span.
  for (const auto& directive : directives) {
    if (directive.handle == handle) return &directive;
  }
  return nullptr;
}

// The byte is unsigned so that the shift gives an index from 0 to 15; 0x7F becomes \x7F.
void append_hex_escape(std::string& out, unsigned char byte) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0xF]);
}

// The notation's two-character escape for c, or nothing.
std::string_view short_escape(char c) {
  switch (c) {
    case '\\':
      return "\\\\";
    case '\0':
      return "\\0";
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '\x1B':
      return "\\e";
    default:
      return {};
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const std::string_view escape = short_escape(c);
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    // As unsigned they fall through to the last branch, which leaves UTF-8 text unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (!escape.empty()) {
      out += escape;
    } else if (byte < 0x20 || byte == 0x7F) {
      append_hex_escape(out, byte);
    } else {
      out.push_back(c);
    }
  }
}

// The order of the branches matters: a directive is looked up before the defaults, so a document
// can rebind "!" and "!!". With "!e!" bound to "tag:x," the suffix "a%21" gives "<tag:x,a!>";
// without directives, "!!" and "str" give "<tag:yaml.org,2002:str>". Verbatim tags and unknown
// handles keep their suffix undecoded.
std::string resolve_tag(const reader::Tag& tag,
                        std::span<const reader::TagDirective> directives) {
  std::string out = "<";
  if (tag.form == reader::TagForm::verbatim) {
    out += tag.suffix;
  } else if (tag.handle == "!" && tag.suffix.empty()) {
    out += "!";  // the non-specific tag, whatever "!" is bound to
  } else if (const auto* directive = find_directive(tag.handle, directives)) {
    out += directive->prefix;
    append_decoded(out, tag.suffix);
  } else if (tag.handle == "!!") {
    out += secondary_prefix;
    append_decoded(out, tag.suffix);
  } else if (tag.handle == "!") {
    out += "!";
    append_decoded(out, tag.suffix);
  } else {
    out += tag.handle;
    out += tag.suffix;
  }
  out += ">";
  return out;
}

bool EventFormatter::on_document_start(const reader::DocumentStart& start) {
  // Directives hold for one document only, so those of the document before are dropped here.
  owned_.clear();
  directives_.clear();
  for (const auto& directive : start.tag_directives) {
    owned_.emplace_back(directive.handle);
    owned_.emplace_back(directive.prefix);
  }
  // A second pass, because owned_ may move its strings while it grows; directives_ is built once
  // it has its final size. Handles sit at even positions with their prefixes right after. Writing
  // i + 1 < size() also keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < owned_.size(); i += 2) {
    directives_.push_back({owned_[i], owned_[i + 1]});
  }
  return put(start.explicit_start ? "+DOC ---" : "+DOC", start.mark);
}

bool EventFormatter::on_document_end(const reader::DocumentEnd& end) {
  return put(end.explicit_end ? "-DOC ..." : "-DOC", end.mark);
}

bool EventFormatter::on_scalar(const reader::Scalar& scalar) {
  text_ += "=VAL";
  append_properties(scalar.anchor, scalar.tag);
  switch (scalar.style) {
    case reader::ScalarStyle::plain:
      text_ += " :";
      break;
    case reader::ScalarStyle::single_quoted:
      text_ += " '";
      break;
    case reader::ScalarStyle::double_quoted:
      text_ += " \"";
      break;
    case reader::ScalarStyle::literal:
      text_ += " |";
      break;
    case reader::ScalarStyle::folded:
      text_ += " >";
      break;
  }
  append_escaped(text_, scalar.text);
  if (detail_ == Detail::with_places) {
    text_ += scalar.text_in_input ? " in-input" : " built";
  }
  return put("", scalar.mark);
}

bool EventFormatter::on_alias(const reader::Alias& alias) {
  text_ += "=ALI *";
  text_ += alias.anchor;
  return put("", alias.mark);
}

bool EventFormatter::on_sequence_start(const reader::CollectionStart& start) {
  text_ += start.flow ? "+SEQ []" : "+SEQ";
  append_properties(start.anchor, start.tag);
  return put("", start.mark);
}

bool EventFormatter::on_mapping_start(const reader::CollectionStart& start) {
  text_ += start.flow ? "+MAP {}" : "+MAP";
  append_properties(start.anchor, start.tag);
  return put("", start.mark);
}

// Unlike the overload with a mark, this prints no place even when detail_ asks for places.
bool EventFormatter::put(std::string_view line) {
  text_ += line;
  text_.push_back('\n');
  return true;
}

bool EventFormatter::put(std::string_view line, const reader::Mark& mark) {
  text_ += line;
  if (detail_ == Detail::with_places) {
    text_ += " @" + std::to_string(mark.offset) + ":" +
             std::to_string(mark.line) + ":" + std::to_string(mark.column);
  }
  text_.push_back('\n');
  return true;
}

// The anchor comes before the tag whatever their order in the input. The tag is resolved against
// directives_, so on_document_start must have run for the current document.
void EventFormatter::append_properties(std::string_view anchor,
                                       const reader::Tag& tag) {
  if (!anchor.empty()) {
    text_ += " &";
    text_ += anchor;
  }
  if (tag.form != reader::TagForm::none) {
    text_ += " ";
    text_ += resolve_tag(tag, directives_);
  }
}

}  // namespace qelt::tools
