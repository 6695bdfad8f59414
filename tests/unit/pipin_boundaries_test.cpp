#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_scan.h"
#include "pipin/boundaries.h"
#include "support/each_wide_width.h"

namespace {

using qelt::pipin::BoundaryScanner;
using qelt::testing::for_each_width;

// How the latest cut is looked for: every line read forward, or from the
// text's end where that tells it.
enum class Search { forward, from_end };

// The pieces a stream is cut into when every cut found is taken at once,
// the text arriving in pieces of `step` bytes (0: all at once). With
// `every` above 1, cuts are looked for only at every that many steps and
// at the end, as the pump does when it waits for a full piece.
std::vector<std::string> pieces_of(std::string_view stream, std::size_t step,
                                   Search search = Search::forward,
                                   std::size_t every = 1) {
  std::vector<std::string> pieces;
  BoundaryScanner scanner;
  std::string held;
  std::size_t given = 0;
  for (std::size_t steps = 1;; ++steps) {
    const std::size_t more = step == 0 ? stream.size() - given
                                       : std::min(step, stream.size() - given);
    held.append(stream.substr(given, more));
    given += more;
    const bool at_end = given == stream.size();
    if (!at_end && steps % every != 0) continue;
    // In memory of its own size, so that a read past the end is one past
    // the memory, which AddressSanitizer reports.
    const std::vector<char> alone(held.begin(), held.end());
    if (search == Search::forward) {
      scanner.scan({alone.data(), alone.size()}, at_end);
    } else {
      scanner.scan_for_last_cut({alone.data(), alone.size()}, at_end);
    }
    if (const std::size_t cut = scanner.last_cut(); cut > 0) {
      pieces.push_back(held.substr(0, cut));
      held.erase(0, cut);
      scanner.drop_front(cut);
    }
    if (at_end) break;
  }
  if (!held.empty()) pieces.push_back(held);
  return pieces;
}

TEST(boundary_scanner, cuts_where_a_document_may_begin_and_nowhere_else) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"one bare document", "a: 1\nb: 2\n", {"a: 1\nb: 2\n"}},
      {"before each start marker",
       "---\na: 1\n---\nb: 2\n--- c\n",
       {"---\na: 1\n", "---\nb: 2\n", "--- c\n"}},
      {"a bare first document", "a\n---\nb", {"a\n", "---\nb"}},
      {"a marker at the end of input", "a\n---", {"a\n", "---"}},
      {"markers followed by a tab or a carriage return",
       "a\n---\tb\n---\r\nc\n",
       {"a\n", "---\tb\n", "---\r\nc\n"}},
      {"not markers: more dashes, text after, indented",
       "a\n----\n---x\n ---\n-- -\n",
       {"a\n----\n---x\n ---\n-- -\n"}},
      {"a % line inside a document is text",
       "a\n%x\n---\nb\n",
       {"a\n%x\n", "---\nb\n"}},
      {"directives after an end marker go with their document",
       "a\n...\n%YAML 1.2\n# c\n%TAG ! !x\n---\nb\n",
       {"a\n...\n", "%YAML 1.2\n# c\n%TAG ! !x\n---\nb\n"}},
      {"blank and comment lines after an end marker stay behind",
       "a\n...\n\n  # c\n---\nb\n",
       {"a\n...\n\n  # c\n", "---\nb\n"}},
      {"directives at the stream's start",
       "%YAML 1.2\n---\na\n---\nb\n",
       {"%YAML 1.2\n---\na\n", "---\nb\n"}},
      {"a byte-order mark at the start",
       "\xEF\xBB\xBF%YAML 1.2\n---\na\n",
       {"\xEF\xBB\xBF%YAML 1.2\n---\na\n"}},
      {"a byte-order mark later holds the next cut back",
       "a\n...\n\xEF\xBB\xBF---\nb\n---\nc\n",
       {"a\n...\n\xEF\xBB\xBF---\nb\n", "---\nc\n"}},
      {"text after an end marker",
       "a\n...\nb\n---\nc\n",
       {"a\n...\nb\n", "---\nc\n"}},
      {"a marker line inside a quoted scalar still cuts",
       "a: \"x\n---\ny\"\n",
       {"a: \"x\n", "---\ny\"\n"}},
      {"long blank and comment lines between documents",
       "a\n...\n" + std::string(300, ' ') + "\n  #" + std::string(300, 'c') +
           "\n%YAML 1.2\n---\nb\n",
       {"a\n...\n" + std::string(300, ' ') + "\n  #" + std::string(300, 'c') +
            "\n",
        "%YAML 1.2\n---\nb\n"}},
      {"directives far before their start marker",
       "a\n...\n%YAML 1.2\n" + std::string(17000, ' ') + "\n---\nb\n",
       {"a\n...\n", "%YAML 1.2\n" + std::string(17000, ' ') + "\n---\nb\n"}},
      {"a long first line",
       std::string(300, 'x') + "\n---\nb",
       {std::string(300, 'x') + "\n", "---\nb"}},
      // The lines are the reader's: a lone carriage return ends one too.
      {"a lone carriage return before markers",
       "a\r---\rb\r...\r%YAML 1.2\r---\rc",
       {"a\r", "---\rb\r...\r", "%YAML 1.2\r---\rc"}},
      {"a lone carriage return before an end marker",
       "i\r...\n%0\n---\nb\n",
       {"i\r...\n", "%0\n---\nb\n"}},
      {"a lone carriage return after an end marker",
       "a: b\n...\r%0\n---\n...",
       {"a: b\n...\r", "%0\n---\n..."}},
      {"blank and comment lines ended by lone carriage returns",
       "a\n...\n  \r\t# c\r---\rb",
       {"a\n...\n  \r\t# c\r", "---\rb"}},
      {"carriage return and line feed",
       "a\r\n...\r\n\r\n%YAML 1.2\r\n---\r\nb\r\n---\r\nc",
       {"a\r\n...\r\n\r\n", "%YAML 1.2\r\n---\r\nb\r\n", "---\r\nc"}},
      {"tabs and other controls before dashes and dots break no line",
       std::string(20, 'x') + "\t--- a\x0b... b\x08--- " +
           std::string(20, 'y') + "\n---\nb",
       {std::string(20, 'x') + "\t--- a\x0b... b\x08--- " +
            std::string(20, 'y') + "\n",
        "---\nb"}},
      {"a lone carriage return far into a long line",
       std::string(300, 'x') + "\r---\r" + std::string(40, 'y') + "\r...",
       {std::string(300, 'x') + "\r",
        "---\r" + std::string(40, 'y') + "\r..."}},
  };
  for_each_width([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A byte at a time, every cut is taken on its own.
      EXPECT_EQ(pieces_of(c.stream, 1), c.pieces);
      // In larger steps only the latest cut of a step is taken: the pieces
      // join some of the expected ones.
      std::set<std::size_t> expected_cuts;
      std::size_t at = 0;
      for (const std::string& piece : c.pieces)
        expected_cuts.insert(at += piece.size());
      for (const std::size_t step : {0UL, 2UL, 3UL, 5UL, 17UL, 64UL, 65UL}) {
        SCOPED_TRACE(step);
        std::string joined;
        for (const std::string& piece : pieces_of(c.stream, step)) {
          joined += piece;
          EXPECT_TRUE(expected_cuts.contains(joined.size())) << joined;
        }
        EXPECT_EQ(joined, c.stream);
        // Read back from the end, the latest cut is the same.
        EXPECT_EQ(pieces_of(c.stream, step, Search::from_end),
                  pieces_of(c.stream, step));
        EXPECT_EQ(pieces_of(c.stream, step, Search::from_end, 3),
                  pieces_of(c.stream, step, Search::forward, 3));
      }
    }
  });
}

// The search for a line break before "-" or "." goes 128 or 64 bytes a
// step, then 32 or 16, then byte by byte: with the first line `lead` bytes
// long, each line break below stands at every place of a block once, the
// last one at a block's last byte, and the marker after it across the
// block's edge; `tail` bytes after it put the break deep in a long text,
// where the widest blocks take it (after a space, which a marker may
// have), or in the last bytes.
TEST(boundary_scanner, finds_markers_at_every_place_of_a_block) {
  struct Case {
    const char* name;
    std::string after_lead;
    std::size_t cut;  // in after_lead
  };
  const Case cases[] = {
      {"a start marker", "\n---\nb\n", 1},
      {"an end marker, then directives", "\r...\r%YAML 1.2\r---\rb", 5},
      {"bytes like a break and a dash, and a marker as the last bytes",
       "\t-\x0b.\x08---\x01.\x0c-\n,\n/\n--\n..x\n---", 24},
      // Each a byte from 0x08 to 0x0f before one from "(" to "/", which the
      // wide search looks at twice: none of them ends a line before a marker.
      {"controls before dashes and dots, line breaks before their neighbours",
       "\x08---\x0e---\x0f...\t---\n(\n)\r*\n+\n,\r/\x0b-\x0c.\n---", 33},
  };
  for_each_width([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (const std::size_t tail : {0UL, 300UL}) {
        for (std::size_t lead = 0; lead < 290; ++lead) {
          SCOPED_TRACE(testing::Message()
                       << lead << " before, " << tail << " after");
          const std::string stream =
              std::string(lead, 'x') + c.after_lead +
              (tail == 0 ? "" : " " + std::string(tail, 'y'));
          const std::size_t cut = lead + c.cut;
          const std::vector<std::string> pieces = {stream.substr(0, cut),
                                                   stream.substr(cut)};
          for (const std::size_t step : {0UL, 1UL, 16UL, 64UL}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(pieces_of(stream, step), pieces);
          }
        }
      }
    }
  });
}

// Text that the wide search takes for a hit at every other byte (a tab
// before "-"), and a real marker line at each place after it: every near
// miss is passed over one by one, and the marker is still found.
TEST(boundary_scanner, finds_a_marker_after_a_run_of_near_misses) {
  for_each_width([] {
    for (std::size_t misses = 0; misses < 150; ++misses) {
      SCOPED_TRACE(misses);
      std::string stream = "a";
      for (std::size_t i = 0; i < misses; ++i)
        stream += i % 2 == 0 ? '\t' : '-';
      const std::size_t cut = stream.size() + 1;
      stream += "\n---\n" + std::string(200, 'b');
      const std::vector<std::string> pieces = {stream.substr(0, cut),
                                               stream.substr(cut)};
      EXPECT_EQ(pieces_of(stream, 0), pieces);
      EXPECT_EQ(pieces_of(stream, 7), pieces);
    }
  });
}

// Where the lines near the end do not tell, because no "---" line is read
// back before the last one, what lies further back is read forward: from
// where the search stood, here just past a first line.
TEST(boundary_scanner, reads_forward_what_lies_too_far_back) {
  const std::string far(17000, ' ');
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"directives far before their marker",
       "a\n...\n%YAML 1.2\n" + far + "\n---\nb\n"},
      {"a byte-order mark far before the next marker",
       "a\n...\n\xEF\xBB\xBF\n" + far + "\n---\nb\n---\nc\n"},
      {"an end marker far back", "a\n...\n" + far + "\n---\nb\n"},
      {"a long document", "a\n" + far + "\n---\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundaryScanner forward;
    BoundaryScanner from_end;
    forward.scan(std::string_view(c.text).substr(0, 2), false);
    from_end.scan(std::string_view(c.text).substr(0, 2), false);
    forward.scan(c.text, false);
    from_end.scan_for_last_cut(c.text, false);
    EXPECT_EQ(from_end.last_cut(), forward.last_cut());
  }
}

// Streams of lines of every kind the cuts depend on, in documents small and
// larger than what is read back from the end (16 KiB), arriving in steps of
// many sizes and searched at some of them only: the latest cut read back
// from the end is always the one the forward search finds.
TEST(boundary_scanner, finds_the_latest_cut_from_the_end_as_forward) {
  const std::vector<std::string> lines = {
      "---\n",
      "--- a\n",
      "...\n",
      "%YAML 1.2\n",
      "# c\n",
      "\n",
      "  \n",
      "a: b\n",
      "  - c\n",
      "-- -\n",
      "----\n",
      "\t---\n",
      "---\r",
      "...\r\n",
      "\xEF\xBB\xBF---\n",
      "\xEF\xBB\xBF\x61\n",  // a mark before "a"
      "%TAG ! !x\n",
      "x\r---\n",
      "..x\n",
      "-\n",
  };
  std::mt19937 random(17);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string stream;
    const std::size_t count = 1 + pick(60);
    for (std::size_t i = 0; i < count; ++i) {
      if (pick(25) == 0) {
        // A document larger than what is read back.
        stream += "---\n" + std::string(17000 + pick(3000), 'x') + "\n";
      } else {
        stream += lines[pick(lines.size())];
        if (pick(3) == 0) stream += "key: " + std::string(pick(80), 'v') + "\n";
      }
    }
    if (pick(2) == 0 && !stream.empty()) stream.pop_back();  // no last break
    const std::size_t steps[] = {0, 1 + pick(7), 1 + pick(700), 4096};
    for (const std::size_t step : steps) {
      SCOPED_TRACE(step);
      for (const std::size_t every : {1UL, 4UL}) {
        if (step == 1 && stream.size() > 20000) continue;  // too slow
        EXPECT_EQ(pieces_of(stream, step, Search::from_end, every),
                  pieces_of(stream, step, Search::forward, every));
      }
    }
  }
}

}  // namespace
