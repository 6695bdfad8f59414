/*
 * Compares the coloured help screen with literal escape sequences and checks the spacing of its
 * header. A screen comes back as a list of prints: joined turns them into one text and lines_of
 * cuts that into lines. The colourless screen is checked by stripping the coloured one, so it
 * needs no literals of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "screens/help.h"
#include "unit/screens_text.h"

namespace {

using qelt::testing::joined;
using qelt::testing::without_escapes;

using qelt::screens::header_prints;
using qelt::screens::help_prints;
using qelt::screens::Prints;

// Bytes after the last line feed are not returned as a line, so the check at the end demands that
// there are none. An empty text passes and gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "text does not end with a line feed";
  return lines;
}

TEST(help_screen, coloured_lines_as_written) {
  const std::vector<std::string> lines = lines_of(joined(help_prints(true)));
  // Stops the test on a wrong count, since the indexes below could then reach past the end.
  ASSERT_EQ(lines.size(), 31u);
  const std::string frame = "\x1b[1;38;2;30;85;125m";
  EXPECT_EQ(lines[1],
            " " + frame + "\x1b[38;2;255;175;35m :: \x1b[0m" + frame +
                "\x1b[38;2;255;220;190mQelt\x1b[0m" + frame +
                "\x1b[38;2;255;175;35m :: \x1b[0m" + frame +
                "\x1b[0m \x1b[1m\x1b[38;2;23;141;84mversion :\x1b[0m\x1b[1m "
                "\x1b[38;2;149;197;157m0.2\x1b[0m\x1b[1m\x1b[0m" +
                std::string(21, ' ') +
                "\x1b[1m\x1b[38;2;23;141;84mlicense :\x1b[0m\x1b[1m "
                "\x1b[38;2;149;197;157mMIT\x1b[0m\x1b[1m\x1b[0m   "
                "\x1b[1m\x1b[38;2;237;214;140mauthor :\x1b[0m\x1b[1m "
                "\x1b[38;2;238;194;55mo-Pemwick\x1b[0m\x1b[1m\x1b[0m");
  EXPECT_EQ(lines[3], " \x1b[38;2;190;162;216m");
  EXPECT_EQ(lines[8], "\x1b[0m");
  EXPECT_EQ(lines[11],
            " \x1b[1m\x1b[38;2;255;255;255mqelt\x1b[0m\x1b[1m "
            "\x1b[38;2;90;205;255mSEARCH\x1b[0m\x1b[1m "
            "\x1b[38;2;255;151;75m[\x1b[0m\x1b[1m\x1b[38;2;90;205;255mDEF"
            "\x1b[0m\x1b[1m\x1b[38;2;255;151;75m]\x1b[0m\x1b[1m\x1b[0m");
}

TEST(help_screen, stripping_escapes_from_colour_on_gives_colour_off) {
  const std::string colored = joined(help_prints(true));
  const std::string plain = joined(help_prints(false));
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(without_escapes(colored), plain);
}

// Name, version and licence take 4 + 3 + 3 = 10 bytes, so a 9-byte author leaves 40 - 19 = 21
// spaces and a 30-byte one leaves none. Longer authors stay at 0, where a plain unsigned
// subtraction would wrap.
TEST(header, run_of_spaces_is_forty_less_the_value_bytes) {
  struct Case {
    std::string_view author;
    std::size_t spaces;
  };
  constexpr Case cases[] = {
      {"o-Pemwick", 21},
      {"", 30},
      {"twenty-nine bytes, 10 to go..", 1},
      {"thirty bytes and just enough..", 0},
      {"an author whose name is far too long to fit", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.author);
    const Prints prints = header_prints("Qelt", "0.2", "MIT", c.author, false);
    ASSERT_EQ(prints.size(), 7u);
    EXPECT_EQ(prints[3], std::string(c.spaces, ' '));
    EXPECT_EQ(prints[0], prints[6]);
  }
}

}  // namespace
