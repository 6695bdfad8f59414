#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "reader/scalar_text.h"

namespace qelt::reader {
namespace {

using namespace std::string_view_literals;

struct EscapeCase {
  std::string_view escape;  // after the backslash
  std::string_view text;    // empty: refused
  std::size_t used;         // bytes consumed
};

TEST(append_escape, decodes_every_escape_and_refuses_the_rest) {
  constexpr EscapeCase cases[] = {
      {"0", "\0"sv, 1},
      {"a", "\a", 1},
      {"b", "\b", 1},
      {"t", "\t", 1},
      {"\t", "\t", 1},
      {"n", "\n", 1},
      {"v", "\v", 1},
      {"f", "\f", 1},
      {"r", "\r", 1},
      {"e", "\x1b", 1},
      {" ", " ", 1},
      {"\"", "\"", 1},
      {"/", "/", 1},
      {"\\", "\\", 1},
      {"N", "\xc2\x85", 1},
      {"_", "\xc2\xa0", 1},
      {"L", "\xe2\x80\xa8", 1},
      {"P", "\xe2\x80\xa9", 1},
      {"x41rest", "A", 3},
      {"xe9", "\xc3\xa9", 3},
      {"u20AC", "\xe2\x82\xac", 5},
      {"U0001F600", "\xf0\x9f\x98\x80", 9},
      {"U0010FFFF", "\xf4\x8f\xbf\xbf", 9},
      {"q", "", 0},
      {"'", "", 0},
      {"x4", "", 0},   // too short
      {"x4g", "", 0},  // not hexadecimal
      // A surrogate pair, as JSON escapes characters beyond U+FFFF; lone
      // surrogates and pairs in the wrong order are refused.
      {"uD83D\\uDE00x", "\xf0\x9f\x98\x80", 11},
      {"udbff\\udfff", "\xf4\x8f\xbf\xbf", 11},
      {"uD800", "", 0},
      {"uD800x", "", 0},
      {"uD800\\n", "", 0},
      {"uD800\\u0041", "", 0},
      {"uD800\\uD800", "", 0},
      {"uDE00\\uD83D", "", 0},
      {"uDE00", "", 0},
      {"U0000D83D", "", 0},  // eight digits name a character, not a unit
      {"U00110000", "", 0},  // beyond U+10FFFF
      {"", "", 0},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(std::string(c.escape));
    std::string out = "<";
    const char* p = c.escape.data();
    const bool decoded =
        append_escape(p, c.escape.data() + c.escape.size(), out);
    EXPECT_EQ(decoded, !c.text.empty());
    if (decoded) {
      EXPECT_EQ(out, "<" + std::string(c.text));
      EXPECT_EQ(static_cast<std::size_t>(p - c.escape.data()), c.used);
    }
  }
}

TEST(trim_trailing_blanks, stops_at_the_floor) {
  std::string text = "a \t b \t ";
  trim_trailing_blanks(text, 0);
  EXPECT_EQ(text, "a \t b");
  text = "a\t  ";
  trim_trailing_blanks(text, 2);  // an escaped tab is kept
  EXPECT_EQ(text, "a\t");
}

struct Line {
  bool empty;
  std::string_view content;
};

struct BlockCase {
  bool folded;
  Chomping chomping;
  std::initializer_list<Line> lines;
  std::string_view text;
};

TEST(BlockScalarText, folds_and_chomps) {
  const BlockCase cases[] = {
      {false,
       Chomping::clip,
       {{false, "a"}, {false, " b"}, {true, ""}},
       "a\n b\n"},
      {false, Chomping::strip, {{false, "a"}, {true, ""}}, "a"},
      {false,
       Chomping::keep,
       {{false, "a"}, {true, ""}, {true, ""}},
       "a\n\n\n"},
      {false, Chomping::keep, {{true, ""}, {true, ""}}, "\n\n"},
      {false, Chomping::clip, {{true, ""}, {true, ""}}, ""},
      {false, Chomping::clip, {{true, ""}, {false, "a"}}, "\na\n"},
      // Folding joins lines of text; more indented lines and the breaks
      // around them stay.
      {true, Chomping::clip, {{false, "a"}, {false, "b"}}, "a b\n"},
      {true,
       Chomping::clip,
       {{false, "a"}, {true, ""}, {false, "b"}},
       "a\nb\n"},
      {true,
       Chomping::strip,
       {{false, "a"}, {false, "  b"}, {false, "c"}, {true, ""}, {false, "  d"}},
       "a\n  b\nc\n\n  d"},
      {true,
       Chomping::clip,
       {{true, ""}, {false, "a"}, {false, "\tb"}},
       "\na\n\tb\n"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::string out;
    BlockScalarText text(out, c.folded);
    for (const Line& line : c.lines) {
      if (line.empty) {
        text.add_empty_line();
      } else {
        text.add_line(line.content);
      }
    }
    text.finish(c.chomping);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
}  // namespace qelt::reader
