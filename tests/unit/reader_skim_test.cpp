// The skim over a value passed over unread, against a read of its events:
// the same node count and the same place after it, wherever its lines fall
// among the 16-byte looks the skim takes, and near the end of the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_scan.h"
#include "reader/limits.h"
#include "reader/reader.h"
#include "support/each_wide_width.h"
#include "support/skipping_formatter.h"
#include "tools/event_format.h"

namespace qelt::reader {
namespace {

using qelt::testing::for_each_width;

// The events of a read that passes over the values of the keys of even
// length, and the failure; with the fast paths off, the values are read
// and their events swallowed.
std::string skipping_events(std::string_view input, FastPaths fast_paths) {
  qelt::testing::SkippingFormatter formatter;
  Parser parser(input, fast_paths);
  const auto failure = read_stream(parser, formatter);
  std::string text = formatter.text();
  text += "breaks " + std::to_string(parser.line_breaks()) + "\n";
  if (failure) {
    text += "failed at " + std::to_string(failure->line) + ":" +
            std::to_string(failure->column) + ": " + failure->message;
  }
  return text;
}

// The node counts of the values the skim passed over, of every key that
// ends its line.
struct SkimCounter : tools::EventFormatter {
  std::vector<std::uint64_t> skimmed;
  [[nodiscard]] bool skips_value() const { return true; }
  bool on_skipped_value(std::uint64_t nodes) {
    skimmed.push_back(nodes);
    return true;
  }
};

// The indented two more spaces.
std::string deeper(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start) out += "  ";
    out += c;
    line_start = c == '\n';
  }
  return out;
}

// The node counts of the values a read passes over wherever it may, then
// the events of the rest and the failure: read from a copy of input in a
// buffer of its own size, so that a look past its end is a fault under
// AddressSanitizer.
std::string takes(std::string_view input) {
  const auto buffer = std::make_unique<char[]>(input.size());
  std::memcpy(buffer.get(), input.data(), input.size());
  SkimCounter counter;
  const auto failure =
      read_stream(std::string_view(buffer.get(), input.size()), counter);
  std::string text;
  for (const std::uint64_t nodes : counter.skimmed) {
    text += std::to_string(nodes) + " ";
  }
  text += "\n" + counter.text();
  if (failure) text += "failed: " + failure->message;
  return text;
}

// takes with the scans of 16 bytes at a time off, and so the skim's looks
// too: the skim then reads every line with the scans of the fast paths.
std::string takes_byte_at_a_time(std::string_view input) {
  const base::WideScans before = base::wide_scans();
  base::set_wide_scans(base::WideScans::off);
  std::string text = takes(input);
  base::set_wide_scans(before);
  return text;
}

// Past the value, a line long enough that every line of the value comes
// well before the end of the input.
const std::string tail = "bb: " + std::string(100, 't') + "\n";

// The lines of block collections the skim passes over as they come, and
// their node counts.
TEST(skim_value, passes_over_the_plainest_collections) {
  struct Taken {
    std::string_view value;
    std::uint64_t nodes;
  };
  const std::string long_text(40, 'x');
  const Taken cases[] = {
      {"  b: c\n  d: e\n", 5},
      {"  b:\n    c: d\n  e:\n    f:\n      g: h\n", 11},
      {"  b:\n  - c\n  - --d=1\n  - -e\n", 6},
      {"  b:\n  - c: d\n    e: f\n  - g: h\n  i: j\n", 13},
      {"- a\n- b: c\n- d\n", 6},
      {"  b: \"c d\"\n  e: 'f'\n  g: \"\"\n", 7},
      {"  a-key-of-more-than-sixteen-bytes: and a value of more than 32\n", 3},
      {"  b: a value of text:with a colon and a#hash\n", 3},
      {"  b: http://host:80/path#top\n  c: a:b:c#d\n", 5},
      {"  b: |\n    text\n  c: d\n", 5},
      {"  b:\n    c:\n      d: e\n  f: g\n", 9},
      {"  b:\n  - c\n  d: e\n", 6},
      {"  b:\n  - c: d\n  e: f\n", 8},
      {"  b:\n  - c:\n    - d\n  e: f\n", 9},
  };
  for_each_width([&] {
    for (const Taken& c : cases) {
      SCOPED_TRACE(c.value);
      const std::string input = "aa:\n" + std::string(c.value) + tail;
      SkimCounter counter;
      ASSERT_FALSE(read_stream(input, counter).has_value());
      EXPECT_EQ(counter.skimmed, std::vector<std::uint64_t>{c.nodes});
      EXPECT_EQ(skipping_events(input, FastPaths::on),
                skipping_events(input, FastPaths::off));
    }
  });
}

// Lines of every kind the skim reads at a glance, or must leave to the
// closer scans or to the events, each put at every place from a look's
// first byte to past its last: the key line before it grows a byte at a
// time. With a long line after the value, and with the value at the end
// of the input.
TEST(skim_value, judges_lines_alike_wherever_the_looks_fall) {
  constexpr std::string_view lines[] = {
      "  b: c\n",
      "  b: a value of more than sixteen bytes of text\n",
      "  a-key-of-more-than-sixteen-bytes: c\n",
      "  b: \"quoted text of more than sixteen bytes\"\n",
      "  b: \"quoted \\\" text\"\n",
      "  b: 'it''s quoted'\n",
      "  b: 'quoted' \n",
      "  b: \"quoted\"c\n",
      "  b: \"quoted\ttab\"\n",
      "  b: text\twith a tab\n",
      "  b:\ttab\n",
      "  b\t: c\n",
      "  b: caf\xc3\xa9 au lait\n",
      "  caf\xc3\xa9: c\n",
      "  b: c\xc2\x85\n",
      "  b: c\x7f\n",
      "  b: c\x01\n",
      "  b: c\r\n",
      "  b: c\r\n  d: e\r\n",
      "  b: trailing space \n",
      "  b: text #comment\n",
      "  b: text#hash\n",
      "  b: text: colon\n",
      "  b: text:colon\n",
      "  b: a:b:c#d:e and more text:after it#too\n",
      "  b: http://host:80/path#top\n",
      "  b: a:b #c\n",
      "  b: a:b:\n",
      "  b: a#b: c\n",
      "  b: a:b\tc\n",
      "  b: -c\n",
      "  b: - c\n",
      "  b: [c]\n",
      "  b: &c d\n",
      "  b:\n  - c\n  - d: e\n    f: g\n",
      "  b:\n  -c\n",
      "  b:\n  -\n",
      "  b:\n  - - c\n",
      "  b:\n  - c:d\n",
      "  b:\n  - c:\td\n",
      "  b:\n  - c\n  d\n",
      "  b:\n  - c\n  d: e\n",
      "  b:\n  - c\n  -d: e\n",
      "  b:\n  - c: d\n  - e\n  f: g\n",
      "  b:\n  - c:\n    - d\n  e: f\n",
      "  b:\n  - c:\n    - d\n  - e\n",
      "  b:\n   c: d\n",
      "  b: c\n d: e\n",
      "  b: c\n   d: e\n",
      "  b: c\n\n  d: e\n",
      "  b: c\n  # d\n",
      "                    b: c\n",
      "  b: |\n    c\n",
  };
  for_each_width([&] {
    for (const std::string_view line : lines) {
      for (std::size_t pad = 0; pad <= 33; ++pad) {
        const std::string value = "  k" + std::string(pad, 'k') + ": v\n" +
                                  std::string(line) + "  z: w\n";
        for (const std::string& input :
             {"aa:\n" + value + tail, "aa:\n- m:\n" + deeper(value) + tail,
              "aa:\n" + value}) {
          SCOPED_TRACE(input);
          EXPECT_EQ(skipping_events(input, FastPaths::on),
                    skipping_events(input, FastPaths::off));
        }
      }
    }
  });
}

// What the skim takes and what it leaves to the events must not hang on
// its looks: each value, its lines put at every place against a look as
// above, is passed over or read just as with the looks off. Block scalars
// of every kind the skim takes or declines, and the lines after the ends
// of collections, which the looks hand over in the middle of a step.
TEST(skim_value, takes_and_declines_as_without_its_looks) {
  const std::string long_text(40, 'x');
  const std::string values[] = {
      "  b: |\n    text\n  c: d\n",
      "  b: >-\n    " + long_text + "\n    more\n  c: d\n",
      "  b: |+\n      deeper\n    less\n  c: d\n",
      "  b: |\n    a\tb\n  c: d\n",
      "  b: |\n    caf\xc3\xa9\n  c: d\n",
      "  b: |\n    \xc2\x85\n  c: d\n",
      "  b: |\n    a\xef\xbb\xbf\n  c: d\n",
      "  b: |\n    a\r\n  c: d\n",
      "  b: |\n    a\x7f\n  c: d\n",
      "  b: |\n    a\x01b\n  c: d\n",
      "  b: |\n\n    a\n  c: d\n",
      "  b: |\n    a\n\n  c: d\n",
      "  b: |\n    a\n     \n  c: d\n",
      "  b: |\n    a\n   b\n",
      "  b: |\n    a\n  \tb\n",
      "  b: |\n    a \n    #b\n  c: d\n",
      "  b: | \n    a\n",
      "  b: |2\n    a\n",
      "  b: |\n  a\n",
      "  b: |\n                      deep text\n  c: d\n",
      "  b:\n  - |\n    x\n  - y\n",
      "  b:\n  - c: |\n      x\n  - d\n",
      "  b:\n    c: d\n  e: f\n",
      "  b:\n    c: d\n  e: caf\xc3\xa9\n",
      "  b:\n    c: d\n  " + long_text + ": f\n",
      "  b:\n    c: d\n  e: " + long_text + ":" + long_text + "\n",
      "  b:\n  - c: d\n  - caf\xc3\xa9\n",
      "  b:\n  - c: d\n  - e\tf\n",
      "  b:\n  - c:\n      d: e\n  - f: caf\xc3\xa9\n",
      "  b:\n  - c: d\n  e: f\n",
  };
  for_each_width([&] {
    for (const std::string& value : values) {
      for (std::size_t pad = 0; pad <= 33; ++pad) {
        const std::string lines =
            "  k" + std::string(pad, 'k') + ": v\n" + value;
        for (const std::string& input :
             {"aa:\n" + lines + tail, "aa:\n- m:\n" + deeper(lines) + tail,
              "aa:\n" + lines}) {
          SCOPED_TRACE(input);
          EXPECT_EQ(takes(input), takes_byte_at_a_time(input));
        }
      }
    }
  });
}

// Past the value, a line long enough that the looks run from the value's
// first line to its last, at every width.
const std::string long_tail = "bb: " + std::string(200, 't') + "\n";

// The look of 32 bytes at a line's start reads its indentation, its key's
// ':' and its value's break at once, and goes on past its end for a longer
// line: each shape with a run of n bytes in it, so that what the look must
// find (or decline for) falls at every offset from before its end to past
// it. Lines it takes, and lines it must leave to the closer scans: a tab,
// a byte past ASCII, a space before the break, ": " or " #" in a value, a
// key with a space. Held to the events for the node counts and the line
// breaks, and to the read with the looks off.
TEST(skim_value, reads_each_line_alike_wherever_its_look_ends) {
  struct Shape {
    std::string_view before;
    std::string_view after;
    // Whether the skim passes over just what it passes over with the looks
    // off; a key past ASCII ends the skim with the looks on, and the events
    // read it.
    bool same_skim = true;
  };
  const Shape shapes[] = {
      {"  b", ": c\n"},
      {"  b: ", "c\n"},
      {"  b: c", "\n"},
      {"  b", ":\n    c: d\n"},
      {"  b:\n  - ", "c\n"},
      {"  b:\n  - c", ": d\n"},
      {"  b:\n  - c: ", "d\n  - e\n"},
      {"  b:\n  - c", ":\n      d: e\n"},
      {"  b:\n    c: ", "d\n  e: f\n"},
      {"  b:\n    - c", "\n  e: f\n"},
      {"  b: c:d#", "e\n"},
      {"  b: \"", "\"\n"},
      {"  b: '", "'\n"},
      {"  b: -", "c\n"},
      {"  b: ", "\tc\n"},
      {"  b: c", "\xc3\xa9\n"},
      {"  b", "\xc3\xa9: c\n", false},
      {"  b: c", " \n"},
      {"  b: c", ": d\n"},
      {"  b: c", " #d\n"},
      {"  b: c", ":\n"},
      {"  b ", "c: d\n"},
      {"  b", " : c\n"},
      {"  b", ":c\n"},
      {"  b: c", "\r\n"},
      {"  b: ", "[c]\n"},
      {"  b: ", "|\n    c\n"},
      {"  b:\n  - c", "\td\n"},
      {"  b:\n  - ", "\"c\"\n"},
  };
  for_each_width([&] {
    for (const Shape& shape : shapes) {
      for (std::size_t n = 0; n <= 40; ++n) {
        const std::string value = "  k: v\n" + std::string(shape.before) +
                                  std::string(n, 'x') +
                                  std::string(shape.after) + "  z: w\n";
        for (const std::string& input :
             {"aa:\n" + value + long_tail,
              "aa:\n- m:\n" + deeper(value) + long_tail, "aa:\n" + value}) {
          SCOPED_TRACE(input);
          if (shape.same_skim) {
            EXPECT_EQ(takes(input), takes_byte_at_a_time(input));
          }
          EXPECT_EQ(skipping_events(input, FastPaths::on),
                    skipping_events(input, FastPaths::off));
        }
      }
    }
  });
}

// A block scalar after a key is read off the same look at each line's
// start: its indentation, at columns the look holds and past them, and its
// lines with a run of n bytes, so that each line's break falls before, at
// and past the look's end. Lines it takes, and lines it must leave to the
// scans: a tab, a byte past ASCII, a '\r', an empty line, a line of spaces
// alone. In each, "{}" is the scalar's indentation. Held to the events for
// the node counts and the line breaks, and to the read with the looks off.
TEST(skim_value, reads_block_scalars_alike_wherever_their_looks_end) {
  struct Shape {
    std::string_view header;
    std::string after;  // past the run, to the line that ends it
  };
  const Shape shapes[] = {
      {"|", "\n"},
      {">-", "\n{}more\n"},
      {"|+", "\n{}  deeper\n{}back\n"},
      {"|", " \n{}x\n"},
      {"|", "\n  # c\n"},
      {"|", "\t\n"},
      {"|", "\xc3\xa9\n"},
      {"|", "\r\n"},
      {"|", "\n\n"},
      {"|", "\n{}x\n   \n"},
      {"|", "\n{}x\n" + std::string(40, ' ') + "\n"},
      {"|", "\n   x\n"},
  };
  const auto with_indent = [](std::string_view text, std::size_t column) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text.substr(at, 2) == "{}") {
        out += std::string(column, ' ');
        ++at;
      } else {
        out += text[at];
      }
    }
    return out;
  };
  for_each_width([&] {
    for (const Shape& shape : shapes) {
      for (const std::size_t column :
           {1U, 2U, 3U, 4U, 15U, 16U, 17U, 30U, 31U, 32U, 33U}) {
        for (std::size_t n = 0; n <= 40; ++n) {
          // The scalar as the value's last node, and with a key after it.
          const std::string last = "  k: v\n  b: " + std::string(shape.header) +
                                   "\n" + std::string(column, ' ') +
                                   std::string(n, 'x') +
                                   with_indent(shape.after, column);
          const std::string value = last + "  z: w\n";
          for (const std::string& input :
               {"aa:\n" + value + long_tail,
                "aa:\n- m:\n" + deeper(value) + long_tail, "aa:\n" + value,
                "aa:\n" + last + long_tail, "aa:\n" + last}) {
            SCOPED_TRACE(input);
            EXPECT_EQ(takes(input), takes_byte_at_a_time(input));
            EXPECT_EQ(skipping_events(input, FastPaths::on),
                      skipping_events(input, FastPaths::off));
          }
        }
      }
    }
  });
}

// A block scalar's header with more than a chomping indicator: an
// indentation indicator asking for more spaces than the first line has
// (the events fail at that line), before or after the chomping, and two
// chomping indicators (the events fail at the header). Under a key at each
// column the nesting gives it, its lines put before, at and past a look's
// end by the key line before it, and at the end of the input. Held to the
// events, and to the read with the looks off.
TEST(skim_value, reads_block_scalar_indicators_as_the_events_do) {
  constexpr std::string_view values[] = {
      "  b: |2\n   x\n  c: d\n",
      "  b: >-2\n   x\n  c: d\n",
      "  b: |3+\n    x\n  c: d\n",
      "  b: |+-\n    x\n  c: d\n",
  };
  for_each_width([&] {
    for (const std::string_view value : values) {
      for (std::size_t pad = 0; pad <= 33; ++pad) {
        const std::string lines =
            "  k" + std::string(pad, 'k') + ": v\n" + std::string(value);
        const std::string nested = "- m:\n" + deeper(lines);
        for (const std::string& input :
             {"aa:\n" + lines + long_tail, "aa:\n" + nested + long_tail,
              "aa:\n- n:\n" + deeper(nested) + long_tail, "aa:\n" + lines}) {
          SCOPED_TRACE(input);
          EXPECT_EQ(takes(input), takes_byte_at_a_time(input));
          EXPECT_EQ(skipping_events(input, FastPaths::on),
                    skipping_events(input, FastPaths::off));
        }
      }
    }
  });
}

// Indentation the look reads whole, to its last byte, or not at all: keys
// and entries at every column from 1 to past 32, opened under a key and
// closed by a line indented less.
TEST(skim_value, reads_every_indentation_alike) {
  for_each_width([&] {
    for (std::size_t column = 1; column <= 40; ++column) {
      const std::string in(column, ' ');
      for (const std::string& value :
           {"  b:\n" + in + "c: d\n" + in + "e: f\n  g: h\n",
            "  b:\n" + in + "- c\n" + in + "- d: e\n  g: h\n",
            "  b:\n" + in + "c:\n" + in + "  d: e\n  g: h\n",
            "  b:\n" + in + "- c\n"}) {
        for (const std::string& input :
             {"aa:\n" + value + long_tail, "aa:\n" + value}) {
          SCOPED_TRACE(input);
          EXPECT_EQ(takes(input), takes_byte_at_a_time(input));
          EXPECT_EQ(skipping_events(input, FastPaths::on),
                    skipping_events(input, FastPaths::off));
        }
      }
    }
  });
}

// The pass over a value begins with a glance of 32 bytes a line where the
// processor has it, and goes on from whatever step that glance leaves to
// it, giving lines back to the glance as it goes: a step at the value's
// first line or a later one, one that the glance of 16 bytes takes, one
// that only the scans take, and several in one value: each passed over
// with its node count, and held to the read with the looks off and to the
// events, at the end of the input too.
TEST(skim_value, goes_on_from_where_its_first_glance_stops) {
  struct Handed {
    std::string value;
    std::string_view nodes;
  };
  const Handed values[] = {
      {"  b: caf\xc3\xa9\n  c: d\n", "5 \n"},
      {"  b: |\n    caf\xc3\xa9\n  c: d\n", "5 \n"},
      {"  b: c\n  d: caf\xc3\xa9\n  e: |\n    caf\xc3\xa9\n  f: g\n", "9 \n"},
      {"- caf\xc3\xa9\n- b\n- caf\xc3\xa9\n", "4 \n"},
      {"  b:\n    c: caf\xc3\xa9\n    d: e\n  f: g\n", "9 \n"},
      {"  b:\n  - c: caf\xc3\xa9\n  - f\n  g: h\n", "9 \n"},
  };
  for_each_width([&] {
    for (const Handed& c : values) {
      const std::string input = "aa:\n" + c.value + long_tail;
      SCOPED_TRACE(input);
      EXPECT_TRUE(takes(input).starts_with(c.nodes));
      for (const std::string& read : {input, "aa:\n" + c.value}) {
        EXPECT_EQ(takes(read), takes_byte_at_a_time(read));
        EXPECT_EQ(skipping_events(read, FastPaths::on),
                  skipping_events(read, FastPaths::off));
      }
    }
  });
}

// A value that would take the reader to the nesting limit, to it or past
// it, under sequences that begin the key's line: the skim passes over it
// only where its events would not fail, and the read fails where the
// events fail. Values that open two collections under the key's mapping:
// by keys, by an entry's key, by entries.
TEST(skim_value, opens_no_more_than_the_nesting_limit) {
  struct Deep {
    std::string_view first;
    std::string_view second;
    std::string_view nodes;
    // How many more levels the events count for it than its two
    // collections.
    std::size_t more;
  };
  const Deep values[] = {
      {"  b:\n", "    c: d\n", "5 \n", 0},
      {"  b:\n", "  - c: d\n", "6 \n", 1},
      {"  b:\n", "    - c\n", "4 \n", 0},
  };
  for_each_width([&] {
    for (const Deep& value : values) {
      for (const std::size_t depth :
           {max_nesting_depth - 1, max_nesting_depth, max_nesting_depth + 1}) {
        SCOPED_TRACE(depth);
        // The sequences, the key's mapping and the value's two
        // collections.
        const std::size_t sequences = depth - 3;
        const std::string column(2 * sequences, ' ');
        std::string input;
        for (std::size_t i = 0; i < sequences; ++i) input += "- ";
        input += "aa:\n" + column + std::string(value.first) + column +
                 std::string(value.second) + column +
                 "zz: " + std::string(100, 't') + "\n";
        SCOPED_TRACE(input);
        const std::string on = skipping_events(input, FastPaths::on);
        EXPECT_EQ(on, skipping_events(input, FastPaths::off));
        const bool deep = depth + value.more > max_nesting_depth;
        EXPECT_EQ(on.find("failed") != std::string::npos, deep);
        EXPECT_EQ(takes(input).starts_with(value.nodes), !deep);
      }
    }
  });
}

#if defined(QELT_BYTES16)
// The skim's looks mark a key's or a value's stops as the bytes outside a
// range: every byte, at every place of a look, against the ranges it uses
// and the widest one.
TEST(outside16, marks_the_bytes_outside_its_range) {
  struct Range {
    char low;
    char high;
  };
  const Range ranges[] = {{'!', '~'}, {' ', '~'}, {'\x01', '\x7f'}, {'a', 'a'}};
  for (const Range range : ranges) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      char bytes[16];
      for (std::size_t at = 0; at < 16; ++at) {
        bytes[at] = static_cast<char>(byte + at * 16);
      }
      unsigned expected = 0;
      for (std::size_t at = 0; at < 16; ++at) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c < static_cast<unsigned char>(range.low) ||
            c > static_cast<unsigned char>(range.high)) {
          expected |= 1u << at;
        }
      }
      SCOPED_TRACE(byte);
      EXPECT_EQ(base::marks16(base::outside16(base::load16(bytes), range.low,
                                              range.high)),
                expected);
    }
  }
}
#endif

}  // namespace
}  // namespace qelt::reader
