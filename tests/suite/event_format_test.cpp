// The event notation's rules that the suite's own cases do not reach: the
// rarer escapes, and tags resolved through directives, with percent-escapes
// and with a handle that no directive defines.
#include "tools/event_format.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace qelt::tools {
namespace {

using namespace std::string_view_literals;

// Each text is escaped by itself and compared whole. Bytes below 0x20, 0x7F and the backslash must
// come out as escapes, while multi-byte UTF-8 must pass through unchanged.
TEST(append_escaped, control_bytes_and_backslash) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // The sv suffix keeps the NUL in "\0x": built from a plain literal, the view would end before it
  // and the case would test an empty text.
  constexpr std::array cases{
      Case{"a\\b", "a\\\\b"},
      Case{"\0x"sv, "\\0x"},
      Case{"\a\b\t\n\v\f\r\x1B", "\\a\\b\\t\\n\\v\\f\\r\\e"},
      Case{"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      Case{"caf\xC3\xA9 \xE2\x80\xA8", "caf\xC3\xA9 \xE2\x80\xA8"},
      Case{"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh string for each case, since append_escaped adds to what out already holds.
    std::string out;
    append_escaped(out, c.text);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(resolve_tag, handles_and_directives) {
  using reader::TagForm;
  // The second entry redefines "!!", so "!!str" becomes tag:other.org:str with these in force and
  // tag:yaml.org,2002:str without them.
  constexpr std::array directives{
      reader::TagDirective{"!e!", "tag:example.com,2000:app/"},
      reader::TagDirective{"!!", "tag:other.org:"},
  };
  struct Case {
    reader::Tag tag;
    bool with_directives;
    std::string_view expected;
  };
  // With "!e!" defined, the suffix "tag%21x" is decoded to "tag!x" and put after the prefix. An
  // undefined handle leaves "a%21" as written, and so does the verbatim form.
  constexpr std::array cases{
      Case{{TagForm::shorthand, "!!", "str"}, false, "<tag:yaml.org,2002:str>"},
      Case{{TagForm::shorthand, "!!", "str"}, true, "<tag:other.org:str>"},
      Case{{TagForm::shorthand, "!", "foo"}, false, "<!foo>"},
      Case{{TagForm::shorthand, "!", ""}, false, "<!>"},
      Case{{TagForm::shorthand, "!e!", "tag%21x"},
           true,
           "<tag:example.com,2000:app/tag!x>"},
      // A "%" without two hex digits after it stays as it is.
      Case{{TagForm::shorthand, "!e!", "a%2"},
           true,
           "<tag:example.com,2000:app/a%2>"},
      Case{{TagForm::shorthand, "!e!", "a%zz%"},
           true,
           "<tag:example.com,2000:app/a%zz%>"},
      Case{{TagForm::shorthand, "!e!", "x"}, false, "<!e!x>"},
      Case{{TagForm::shorthand, "!e!", "a%21"}, false, "<!e!a%21>"},
      Case{{TagForm::verbatim, "", "tag:x%21"}, true, "<tag:x%21>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag.handle) + std::string(c.tag.suffix));
    const std::span<const reader::TagDirective> in_force =
        c.with_directives ? std::span(directives)
                          : std::span<const reader::TagDirective>();
    EXPECT_EQ(resolve_tag(c.tag, in_force), c.expected);
  }
}

// Directives hold for their own document only, and their texts must
// outlive the event that brought them.
TEST(EventFormatter, directives_last_one_document) {
  EventFormatter formatter;
  std::string handle = "!e!";
  std::string prefix = "tag:e:";
  const std::array directives{reader::TagDirective{handle, prefix}};
  ASSERT_TRUE(formatter.on_document_start({true, directives, {}}));
  // Overwriting both strings after the event exposes a formatter that kept only views of them: the
  // tag below would no longer resolve to tag:e:x.
  handle = "???";
  prefix = "???";
  const reader::Tag tag{reader::TagForm::shorthand, "!e!", "x"};
  ASSERT_TRUE(formatter.on_scalar(
      {"v", false, reader::ScalarStyle::plain, "a", tag, {}}));
  ASSERT_TRUE(formatter.on_document_end({false, {}}));
  // No directives this time, so the same tag must now print unresolved, as <!e!x>.
  ASSERT_TRUE(formatter.on_document_start({true, {}, {}}));
  ASSERT_TRUE(formatter.on_scalar(
      {"w", false, reader::ScalarStyle::plain, "", tag, {}}));
  // The first scalar's anchor prints before its tag; the second's empty anchor prints nothing.
  EXPECT_EQ(formatter.text(),
            "+DOC ---\n=VAL &a <tag:e:x> :v\n-DOC\n+DOC ---\n=VAL <!e!x> :w\n");
}

}  // namespace
}  // namespace qelt::tools
