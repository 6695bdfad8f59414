/*
 * Pins down the bytes that styled text writes. A StyledText holds a text with optional colours and
 * style bits; start_sequence turns these into one opening sequence, reapply_after_resets repeats
 * it after inner resets, and render sends opening, text field and closing reset to a sink. Whether
 * to colour is an argument of these calls, so the same value is checked both ways.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "style/styled_text.h"

namespace {

using qelt::style::Alignment;
using qelt::style::bold;
using qelt::style::Color;
using qelt::style::ColorKind;
using qelt::style::FieldRequest;
using qelt::style::FormatOutput;
using qelt::style::Style;
using qelt::style::StyleBit;
using qelt::style::StyledText;
using qelt::style::with_rgb;

constexpr bool on = true;
constexpr bool off = false;

// Takes the first `accepted` pieces, then refuses every one.
class RefusingSink final : public qelt::base::TextSink {
 public:
  explicit RefusingSink(int accepted) : left_(accepted) {}
  // A piece is taken whole or not at all and counts as one whatever its length, so text() ends on
  // a piece boundary. Once left_ is 0 it stays there, which makes the refusal lasting.
  [[nodiscard]] bool append_beyond_room(std::string_view piece) override {
    if (left_ == 0) return false;
    --left_;
    text_.append(piece);
    return true;
  }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  int left_;
  std::string text_;
};

// The request comes by value because it is moved into the FormatOutput; a table row can then be
// used twice, with colouring on and off.
std::string render_with(const StyledText& styled, FieldRequest request,
                        bool color_on) {
  qelt::base::OutputBuffer buffer;
  EXPECT_TRUE(
      styled.render(FormatOutput(buffer, std::move(request)), color_on));
  return buffer.text();
}

// A background parameter is the foreground one plus 10: 31 gives 41, 90 gives 100, and the leading
// 38 of an RGB colour gives 48.
TEST(color, parameters_of_all_seventeen_kinds) {
  struct Case {
    Color color;
    std::string_view foreground;
    std::string_view background;
  };
  const Case cases[] = {
      {Color(ColorKind::black), "30", "40"},
      {Color(ColorKind::red), "31", "41"},
      {Color(ColorKind::green), "32", "42"},
      {Color(ColorKind::yellow), "33", "43"},
      {Color(ColorKind::blue), "34", "44"},
      {Color(ColorKind::magenta), "35", "45"},
      {Color(ColorKind::cyan), "36", "46"},
      {Color(ColorKind::white), "37", "47"},
      {Color(ColorKind::bright_black), "90", "100"},
      {Color(ColorKind::bright_red), "91", "101"},
      {Color(ColorKind::bright_green), "92", "102"},
      {Color(ColorKind::bright_yellow), "93", "103"},
      {Color(ColorKind::bright_blue), "94", "104"},
      {Color(ColorKind::bright_magenta), "95", "105"},
      {Color(ColorKind::bright_cyan), "96", "106"},
      {Color(ColorKind::bright_white), "97", "107"},
      {Color::rgb(0, 7, 255), "38;2;0;7;255", "48;2;0;7;255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.foreground);
    EXPECT_EQ(c.color.foreground_parameter(), c.foreground);
    EXPECT_EQ(c.color.background_parameter(), c.background);
  }
}

// The order of the calls does not matter: the row with eight styles adds strikethrough first and
// bold last, yet bold's 1 leads and strikethrough's 9 ends. The table order is not numeric either,
// as reverse (7) comes before italic (3).
TEST(start_sequence, styles_in_table_order_then_background_then_foreground) {
  const StyledText text("x");
  struct Case {
    StyledText styled;
    std::string_view sequence;
  };
  const Case cases[] = {
      {text.bold(), "\x1b[1m"},
      {text.fg(Color::rgb(90, 205, 255)), "\x1b[38;2;90;205;255m"},
      {text.fg(Color::rgb(90, 205, 255)).bold(), "\x1b[1;38;2;90;205;255m"},
      {text.bg(Color(ColorKind::blue)), "\x1b[44m"},
      {text.fg(Color(ColorKind::red)).bg(Color(ColorKind::bright_white)),
       "\x1b[107;31m"},
      {text.with(StyleBit::strikethrough)
           .with(StyleBit::hidden)
           .with(StyleBit::blink)
           .with(StyleBit::italic)
           .with(StyleBit::reverse)
           .with(StyleBit::underline)
           .with(StyleBit::dim)
           .bold(),
       "\x1b[1;2;4;7;3;5;8;9m"},
      {text.with(StyleBit::italic).with(StyleBit::dim).bg(Color::rgb(1, 2, 3)),
       "\x1b[2;3;48;2;1;2;3m"},
      {text, ""},
  };
  for (const Case& c : cases) {
    // PrintToString makes the escape byte readable in a failure message, where the raw sequence
    // would act on the terminal.
    SCOPED_TRACE(testing::PrintToString(c.sequence));
    EXPECT_EQ(c.styled.start_sequence(on), c.sequence);
    EXPECT_EQ(c.styled.start_sequence(off), "");
  }
}

TEST(styled_text, bold_keeps_colours_and_makes_plain_text_a_bold_wrapper) {
  const StyledText colored = with_rgb("SEARCH", 90, 205, 255);
  EXPECT_EQ(colored.foreground(), Color::rgb(90, 205, 255));
  EXPECT_FALSE(colored.background());
  EXPECT_TRUE(colored.style().empty());
  const StyledText bolded = colored.bold();
  EXPECT_EQ(bolded.text(), "SEARCH");
  EXPECT_EQ(bolded.foreground(), colored.foreground());
  EXPECT_TRUE(bolded.style().has(StyleBit::bold));
  EXPECT_TRUE(colored.style().empty());  // the original is unchanged

  const StyledText wrapper = bold("qelt SEARCH");
  EXPECT_EQ(wrapper.text(), "qelt SEARCH");
  EXPECT_FALSE(wrapper.foreground());
  EXPECT_FALSE(wrapper.background());
  EXPECT_EQ(wrapper.style(), Style().with(StyleBit::bold));
  // One style bit is enough to make a text not plain, even without colours.
  EXPECT_FALSE(wrapper.is_plain());
  EXPECT_TRUE(StyledText("qelt").is_plain());
}

TEST(render, worked_examples_with_colour_on_and_off) {
  // Rendered beforehand with colouring on, so its sequences are ordinary bytes of the outer text.
  // That is why the third row still shows them with colouring off: the wrapper leaves out its own
  // sequences, not those already in its text.
  const std::string qelt = with_rgb("qelt", 255, 255, 255).rendered(on);
  struct Case {
    StyledText styled;
    std::string_view colored;
    std::string_view plain;
  };
  const Case cases[] = {
      {with_rgb("SEARCH", 90, 205, 255), "\x1b[38;2;90;205;255mSEARCH\x1b[0m",
       "SEARCH"},
      {with_rgb("SEARCH", 90, 205, 255).bold(),
       "\x1b[1;38;2;90;205;255mSEARCH\x1b[0m", "SEARCH"},
      {bold(qelt + " SEARCH"),
       "\x1b[1m\x1b[38;2;255;255;255mqelt\x1b[0m\x1b[1m SEARCH\x1b[0m",
       "\x1b[38;2;255;255;255mqelt\x1b[0m SEARCH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(c.styled.rendered(on), c.colored);
    EXPECT_EQ(c.styled.rendered(off), c.plain);
  }
  // Nested with colouring off all through, only the bare words remain.
  EXPECT_EQ(bold(with_rgb("qelt", 255, 255, 255).rendered(off) + " SEARCH")
                .rendered(off),
            "qelt SEARCH");
}

// A reset ends the outer style too, so each one is followed by the opening sequence again, even
// when two stand side by side. The last bytes of the text lack the final m, so they are no reset
// and pass through unchanged.
TEST(render, opening_sequence_resumes_after_every_inner_reset) {
  const StyledText styled =
      StyledText("a\x1b[0mb\x1b[0m\x1b[0mc\x1b[0").fg(Color(ColorKind::red));
  EXPECT_EQ(styled.reapply_after_resets(on),
            "a\x1b[0m\x1b[31mb\x1b[0m\x1b[31m\x1b[0m\x1b[31mc\x1b[0");
  EXPECT_EQ(styled.rendered(on),
            "\x1b[31ma\x1b[0m\x1b[31mb\x1b[0m\x1b[31m\x1b[0m\x1b[31mc\x1b[0"
            "\x1b[0m");
  EXPECT_EQ(styled.rendered(off), styled.text());
  EXPECT_EQ(styled.reapply_after_resets(off), styled.text());

  // A reset at the very end counts as well: bold is opened once more and closed straight away by
  // the final reset.
  const StyledText twice = bold("x\x1b[0my\x1b[0m");
  EXPECT_EQ(twice.rendered(on), "\x1b[1mx\x1b[0m\x1b[1my\x1b[0m\x1b[1m\x1b[0m");
  // Plain text is never touched, resets or not.
  EXPECT_EQ(StyledText("x\x1b[0m").reapply_after_resets(on), "x\x1b[0m");
}

TEST(render, empty_and_plain_texts) {
  // With colouring on, an empty text that has a colour still gets both sequences, while an empty
  // plain one writes nothing.
  EXPECT_EQ(with_rgb("", 1, 2, 3).rendered(on), "\x1b[38;2;1;2;3m\x1b[0m");
  EXPECT_EQ(with_rgb("", 1, 2, 3).rendered(off), "");
  EXPECT_EQ(StyledText("plain").rendered(on), "plain");
  EXPECT_EQ(StyledText("").rendered(on), "");
}

TEST(render, width_and_precision_apply_to_the_text_part_only) {
  const StyledText colored = with_rgb("ab", 90, 205, 255);
  const std::string open = "\x1b[38;2;90;205;255m";
  struct Case {
    std::string_view name;
    FieldRequest request;
    std::string_view text;  // the text part, between the sequences
  };
  // Precision cuts first and width then fills: precision 0 with width 3 leaves no characters and
  // gives three dots. Centring ab in 7 leaves 5 fills, 2 before and 3 after, so the odd one goes
  // right. A width below the length cuts nothing.
  const Case cases[] = {
      {"width 10", {10, " ", Alignment::left, {}}, "ab        "},
      {"width 5 right", {5, "*", Alignment::right, {}}, "***ab"},
      {"width 7 center", {7, "-", Alignment::center, {}}, "--ab---"},
      {"width below length", {1, " ", Alignment::left, {}}, "ab"},
      {"precision 1", {{}, " ", Alignment::left, 1}, "a"},
      {"precision 0 width 3", {3, ".", Alignment::right, 0}, "..."},
      {"precision above length", {{}, " ", Alignment::left, 9}, "ab"},
      {"multi-byte fill", {4, "\u2015", Alignment::left, {}}, "ab\u2015\u2015"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_with(colored, c.request, on),
              open + std::string(c.text) + "\x1b[0m");
    EXPECT_EQ(render_with(colored, c.request, off), c.text);
  }
  // Plain text with colouring on still gets its field.
  EXPECT_EQ(render_with(StyledText("ab"), {4, " ", Alignment::right, {}}, on),
            "  ab");
}

TEST(render, width_and_precision_count_characters_not_bytes) {
  // Seven bytes but four characters: width 6 adds two spaces, where a count of bytes would add
  // none.
  const StyledText word("h\u00e9\u2015!");  // 1 + 2 + 3 + 1 bytes
  EXPECT_EQ(render_with(word, {6, " ", Alignment::left, {}}, off),
            "h\u00e9\u2015!  ");
  EXPECT_EQ(render_with(word, {{}, " ", Alignment::left, 2}, off), "h\u00e9");
  EXPECT_EQ(render_with(word, {{}, " ", Alignment::left, 3}, off),
            "h\u00e9\u2015");
  // Bytes that are not UTF-8 still count one each, and cutting keeps them.
  EXPECT_EQ(
      render_with(StyledText("\xff\xfe"), {{}, " ", Alignment::left, 1}, off),
      "\xff");
}

// This text goes out in three pieces: opening sequence, text, closing reset. The rows refuse each
// of them in turn, and three accepted pieces are just enough for success.
TEST(render, refused_write_ends_the_rendering_at_once) {
  const StyledText styled = with_rgb("ab", 1, 2, 3);
  struct Case {
    int accepted;
    std::string_view written;
  };
  const Case cases[] = {
      {0, ""},
      {1, "\x1b[38;2;1;2;3m"},
      {2, "\x1b[38;2;1;2;3mab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    RefusingSink sink(c.accepted);
    EXPECT_FALSE(styled.render(FormatOutput(sink), on));
    EXPECT_EQ(sink.text(), c.written);
  }
  RefusingSink all(3);
  EXPECT_TRUE(styled.render(FormatOutput(all), on));
  RefusingSink plain(0);
  EXPECT_FALSE(StyledText("ab").render(FormatOutput(plain), on));
  // A field written in pieces stops at its first refused piece too.
  RefusingSink padded(2);
  // The opening sequence and the three spaces of fill use up both accepted pieces, so ab is the
  // one refused.
  EXPECT_FALSE(
      styled.render(FormatOutput(padded, {5, " ", Alignment::right, {}}), on));
  EXPECT_EQ(padded.text(), "\x1b[38;2;1;2;3m   ");
}

}  // namespace
