// Passing over a block collection without events: the value of a key whose
// reader does not need it, checked line by line as the fast paths would
// read it. Anything the fast paths would not take at a glance leaves the
// input untouched for the events, which read it as before.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "base/wide_scan.h"
#include "base/wide_scan32.h"
#include "reader/chars.h"
#include "reader/fast_scans.h"
#include "reader/limits.h"
#include "reader/parser.h"

namespace qelt::reader {
namespace {

// Deeper values are read with events; the bound keeps the pass's own stack
// on the machine's stack.
constexpr std::size_t skim_depth = 48;

#if defined(QELT_BYTES16)
// The place of the lowest mark of a mask that has one: no test for an empty
// mask, and unsigned, so that adding it to a pointer takes no widening.
[[nodiscard]] inline std::size_t lowest(unsigned marks) {
  return static_cast<unsigned>(__builtin_ctz(marks));
}

// What the first byte of a key or a value may begin, as the glance reads
// them: plain text (printable ASCII, no indicator), the '-' a value may
// begin with, a quoted text, or anything else; and, of what a line's text
// may begin with, the blanks, the breaks and '#', which no collection's
// end may begin with.
enum class Lead : std::uint8_t { plain, dash, quote, gap, other };

constexpr std::array<Lead, 256> make_leads() {
  std::array<Lead, 256> leads{};
  for (std::size_t c = 0; c < 256; ++c) {
    const bool plain =
        c > ' ' && c < 0x7f && (chars::table[c] & chars::indicator) == 0;
    leads[c] = plain ? Lead::plain : Lead::other;
  }
  leads['-'] = Lead::dash;
  leads['"'] = Lead::quote;
  leads['\''] = Lead::quote;
  for (const char c : {' ', '\t', '\n', '\r', '#'}) {
    leads[static_cast<unsigned char>(c)] = Lead::gap;
  }
  return leads;
}

constexpr std::array<Lead, 256> leads = make_leads();

[[nodiscard]] inline Lead lead_of(char c) {
  return leads[static_cast<unsigned char>(c)];
}

// Whether text begins with "- ": one compare of its first two bytes.
[[nodiscard]] inline bool dash_entry(const char* text) {
  constexpr char entry[2] = {'-', ' '};
  std::uint16_t two = 0;
  std::uint16_t want = 0;
  std::memcpy(&two, text, 2);
  std::memcpy(&want, entry, 2);
  return two == want;
}
#endif

// As scan_block_scalar reads them, with less to judge: a header of the
// style and perhaps a chomping indicator alone on its line, then lines
// indented past n of printable text ending in a line feed, none empty. The
// start of the line that ends it, indented less and not empty; nullptr for
// anything else. crossed counts the breaks crossed but the last; last, the
// start of the last line. A line that begins before wide_end is read off
// looks at 16 bytes: its spaces, then its text to the first byte that is
// not printable ASCII, which is most often its line feed; from any other,
// the scans go on as for every other line.
const char* block_scalar_end(const char* p, std::int64_t n, const char* end,
                             [[maybe_unused]] const char* wide_end,
                             std::uint64_t& crossed, const char*& last) {
  const char* q = p + 1;
  if (q < end && (*q == '-' || *q == '+')) ++q;
  if (q == end || *q != '\n') return nullptr;
  const char* line = q + 1;
  const auto indent =
      static_cast<std::int64_t>(fast::leading_spaces(line, end));
  if (indent <= n) return nullptr;
  std::uint64_t breaks = 0;
  for (;;) {
    const char* c = nullptr;
#if defined(QELT_BYTES16)
    using namespace base;
    const unsigned blanks =
        line < wide_end ? marks16(equal16(load16(line), splat16(' '))) : 0xffff;
    if (blanks != 0xffff) {
      const char* text = line + lowest(~blanks);
      if (chars::is(*text, chars::blank | chars::line_break)) return nullptr;
      if (text - line < indent) break;
      // Past ASCII text, printable_end finds the same end from any byte.
      const char* from = text;
      for (;;) {
        const unsigned stops = marks16(outside16(load16(from), ' ', '~'));
        if (stops != 0) {
          const char* stop = from + lowest(stops);
          c = *stop == '\n' ? stop : chars::printable_end(stop, end);
          break;
        }
        from += 16;
        if (from >= wide_end) {
          c = chars::printable_end(from, end);
          break;
        }
      }
    } else
#endif
    {
      const auto spaces =
          static_cast<std::int64_t>(fast::leading_spaces(line, end));
      const char* text = line + spaces;
      if (text == end || chars::is(*text, chars::blank | chars::line_break)) {
        return nullptr;
      }
      if (spaces < indent) break;
      c = chars::printable_end(line + indent, end);
    }
    if (c == end || *c != '\n') return nullptr;
    ++breaks;
    last = line;
    line = c + 1;
  }
  crossed = breaks;
  return line;
}

}  // namespace

// A block collection the skim is in: a mapping or a sequence, and the
// column of its keys or its entries.
struct SkimOpen {
  bool mapping;
  std::int64_t indent;
};

// The skim's state, as each of its steps takes it and leaves it: what the
// collections open, where the next step begins, and what has been counted.
struct SkimState {
  SkimOpen* open;
  std::size_t depth;
  std::size_t most_open;
  const char* wide_end;
  const char* p;
  const char* line_start;
  std::uint64_t nodes;
  std::uint64_t lines;
  std::uint64_t block_nodes;  // the node count just after a block scalar
  std::int64_t key_indent;
  bool at_colon;
  bool after_close;
  bool general_close;
};

// Where the glance of 32 bytes stopped: at the value's end, or at a step
// that the glance of 16 bytes may take (a block scalar with a line it
// declined for), or at one that only the closer scans take; none where
// it has not looked yet.
enum class SkimGlance : std::uint8_t { ended, glance16, scans, none };

namespace {

using Open = SkimOpen;
using Glanced = SkimGlance;

#if defined(QELT_BYTES32)
// What the glance of 32 bytes is compiled for: AVX2, and the bit
// instructions that came with it (a mark's place with no widening, a
// shift with no flags), which it runs only where the CPU has them too.
#define QELT_GLANCE32 __attribute__((target("avx2,bmi,bmi2")))

// Found as the program starts; a pass before that (there is none) would
// find false, and take the glance of 16 bytes.
const bool cpu_has_bit_instructions = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi") != 0 &&
         __builtin_cpu_supports("bmi2") != 0;
}();

// A line's first 32 bytes, as the glance reads them at once: its spaces,
// and its marks of what may end a key or a value: its ':' and '#', and its
// stops, the bytes outside printable ASCII (most often the break).
struct Look32 {
  unsigned spaces;
  unsigned marks;
};

// The bytes a look compares with, made once for the glance and kept in
// registers: hidden from the compiler, which would else make each of them
// anew at each look, three instructions each.
struct Marks32 {
  base::Bytes32 space;
  base::Bytes32 colon;
  base::Bytes32 hash;
  base::Bytes32 low;   // what takes printable ASCII down to 0 up to 0x5e
  base::Bytes32 past;  // what sets the top bit of every byte above 0x5e
};

[[nodiscard]] QELT_GLANCE32 inline Marks32 marks_for_looks() {
  using namespace base;
  Marks32 marks{splat32(' '), splat32(':'), splat32('#'), splat32(' '),
                splat32(static_cast<char>(0x7f - ('~' - ' ')))};
  asm(""
      : "+x"(marks.space), "+x"(marks.colon), "+x"(marks.hash), "+x"(marks.low),
        "+x"(marks.past));
  return marks;
}

[[nodiscard]] QELT_GLANCE32 inline Look32 look32(const char* at,
                                                 const Marks32& marks) {
  using namespace base;
  const Bytes32 bytes = load32(at);
  // As outside32(bytes, ' ', '~').
  const Bytes32 stops =
      _mm256_adds_epu8(_mm256_sub_epi8(bytes, marks.low), marks.past);
  return {marks32(equal32(bytes, marks.space)),
          marks32(either32(
              either32(equal32(bytes, marks.colon), equal32(bytes, marks.hash)),
              stops))};
}

// What may end a plain value in 32 bytes: a ':', a '#' or a stop.
[[nodiscard]] QELT_GLANCE32 inline unsigned value_marks32(const char* at) {
  using namespace base;
  const Bytes32 bytes = load32(at);
  return marks32(either32(
      outside32(bytes, ' ', '~'),
      either32(equal32(bytes, splat32(':')), equal32(bytes, splat32('#')))));
}

// Where fast_line_value_end ends a plain value, given the marks of the
// look at `at` from the value's first byte on: its line's break, with no
// ':' before a blank, no '#' after a space and no space before the break;
// the looks go on 32 bytes at a time while before wide_end. Else nullptr.
[[nodiscard]] QELT_GLANCE32 inline const char* plain_break32(
    const char* at, unsigned marks, const char* wide_end) {
  for (;;) {
    while (marks != 0) {
      const char* stop = at + lowest(marks);
      const char c = *stop;
      if (c == '\n') [[likely]] {
        return stop[-1] != ' ' ? stop : nullptr;
      }
      // A ':' before text or a '#' after it is the value's own.
      if (c == ':') {
        if (chars::is(stop[1], chars::blank | chars::line_break)) {
          return nullptr;
        }
      } else if (c != '#' || stop[-1] == ' ') {
        return nullptr;
      }
      marks &= marks - 1;
    }
    at += 32;
    if (at >= wide_end) return nullptr;
    marks = value_marks32(at);
  }
}

// As skip_quoted_text finds its end: past the quote, where the text holds
// no control and no escape and its line ends there; else nullptr.
[[nodiscard]] QELT_GLANCE32 inline const char* quoted_end32(
    const char* value, const char* wide_end) {
  using namespace base;
  const char c = *value;
  const Bytes32 quote = splat32(c);
  const Bytes32 other = splat32(c == '"' ? '\\' : c);
  const Bytes32 control = splat32(0x1f);
  const char* from = value + 1;
  do {
    const Bytes32 bytes = load32(from);
    const unsigned stops = marks32(
        either32(equal32(least32(bytes, control), bytes),
                 either32(equal32(bytes, quote), equal32(bytes, other))));
    if (stops != 0) {
      const char* stop = from + lowest(stops);
      return *stop == c && stop[1] == '\n' ? stop + 1 : nullptr;
    }
    from += 32;
  } while (from < wide_end);
  return nullptr;
}

// Where the value after the key's ':' at colon ends its line, as the
// glance of 16 bytes finds it: a plain one read from the marks of a look
// at `at` whose lowest is that ':', or a quoted one; else nullptr.
[[nodiscard]] QELT_GLANCE32 inline const char* value_end32(
    const char* at, unsigned marks, const char* colon, const char* wide_end) {
  const char* value = colon + 2;
  const Lead lead = lead_of(*value);
  if (lead == Lead::plain ||
      (lead == Lead::dash && value[1] > ' ' && value[1] < 0x7f)) {
    return plain_break32(at, marks & (marks - 1), wide_end);
  }
  if (lead == Lead::quote) return quoted_end32(value, wide_end);
  return nullptr;
}

// Where a plain entry's value at value ends its line, as value_end32,
// with the look at line where the value begins in it.
[[nodiscard]] QELT_GLANCE32 inline const char* entry_end32(
    const char* line, const Look32& look, const char* value,
    const char* wide_end) {
  const Lead lead = lead_of(*value);
  if (lead == Lead::plain ||
      (lead == Lead::dash && value[1] > ' ' && value[1] < 0x7f)) {
    const auto at = static_cast<unsigned>(value - line);
    return plain_break32(line, look.marks & (~0u << at), wide_end);
  }
  if (lead == Lead::quote) return quoted_end32(value, wide_end);
  return nullptr;
}

// The first byte of a plain key that is no printable ASCII, a space or a
// ':', or a '#' in the look at line (which then ends no key), given the
// look's marks of those from the key's start on; past them, the looks go
// on 32 bytes at a time while before wide_end, else nullptr.
[[nodiscard]] QELT_GLANCE32 inline const char* key_stop32(
    const char* line, unsigned stops, const char* wide_end) {
  using namespace base;
  if (stops != 0) [[likely]] {
    return line + lowest(stops);
  }
  for (const char* from = line + 32; from < wide_end; from += 32) {
    const Bytes32 bytes = load32(from);
    const unsigned more = marks32(
        either32(outside32(bytes, '!', '~'), equal32(bytes, splat32(':'))));
    if (more != 0) return from + lowest(more);
  }
  return nullptr;
}

// The look's marks of what may end a key at the line's text: its spaces
// but those that indent it, and its marks of a value.
[[nodiscard]] inline unsigned key_marks(const Look32& look) {
  return (look.spaces & (look.spaces + 1)) | look.marks;
}

// The number of spaces that begin the look, 32 where all of it is spaces.
[[nodiscard]] inline std::int64_t indent_of(const Look32& look) {
  return __builtin_ctzll(~std::uint64_t{look.spaces});
}

// As block_scalar_end takes a block scalar at header after a key at
// key_indent, where all its lines are ASCII text and begin before
// wide_end: the break of its last line; else nullptr. Each line's spaces
// and its break are read off one look at its start, a line longer than
// the look 32 bytes at a time from the look's end. crossed counts its
// lines; last, the start of the last one.
[[nodiscard]] QELT_GLANCE32 inline const char* block_end32(
    const char* header, std::int64_t key_indent, const char* wide_end,
    const Marks32& marks, std::uint64_t& crossed, const char*& last) {
  using namespace base;
  const char* q = header + 1;
  if (*q == '-' || *q == '+') ++q;
  if (*q != '\n') return nullptr;
  const char* line = q + 1;
  std::int64_t indent = 0;
  std::uint64_t breaks = 0;
  for (;;) {
    if (line >= wide_end) return nullptr;
    const Bytes32 bytes = load32(line);
    const std::int64_t column =
        __builtin_ctzll(~std::uint64_t{marks32(equal32(bytes, marks.space))});
    const char* text = line + column;
    if (chars::is(*text, chars::blank | chars::line_break)) return nullptr;
    if (breaks == 0) {
      if (column <= key_indent) return nullptr;
      indent = column;
    } else if (column < indent) {
      break;
    }
    // As outside32(bytes, ' ', '~').
    unsigned stops = marks32(
        _mm256_adds_epu8(_mm256_sub_epi8(bytes, marks.low), marks.past));
    const char* from = line;
    while (stops == 0) {
      from += 32;
      if (from >= wide_end) return nullptr;
      stops = marks32(outside32(load32(from), ' ', '~'));
    }
    const char* stop = from + lowest(stops);
    if (*stop != '\n') return nullptr;
    ++breaks;
    last = line;
    line = stop + 1;
  }
  crossed = breaks;
  return line - 1;
}

// The glance of 16 bytes (lines_at_a_glance in Parser::skim_value), with
// one look at 32 bytes a line: the look at a line's start gives its
// indentation, its key's ':' and its value's break at once where the line
// is no longer than the look, and a longer key or value goes on from
// where the look ends; a block scalar after a key is read a look a line
// too. It takes the same lines and leaves the same state; a block scalar
// it does not take is left to the glance of 16 bytes, and anything else to
// the scans.
[[gnu::always_inline]] QELT_GLANCE32 inline Glanced glance32_here(
    SkimState& state) {
  Open* const open = state.open;
  const char* const wide_end = state.wide_end;
  std::size_t depth = state.depth;
  const char* p = state.p;
  const char* line_start = state.line_start;
  std::uint64_t nodes = state.nodes;
  std::uint64_t lines = state.lines;
  std::uint64_t block_nodes = state.block_nodes;
  std::int64_t key_indent = state.key_indent;
  bool at_colon = state.at_colon;
  bool after_close = state.after_close;
  bool general_close = state.general_close;
  const auto leave = [&](Glanced how) __attribute__((always_inline)) {
    state.depth = depth;
    state.p = p;
    state.line_start = line_start;
    state.nodes = nodes;
    state.lines = lines;
    state.block_nodes = block_nodes;
    state.key_indent = key_indent;
    state.at_colon = at_colon;
    state.after_close = after_close;
    state.general_close = general_close;
    return how;
  };
  const auto room = [&] { return depth < state.most_open; };
  const auto move_to = [&](const char* line) {
    if (line != line_start) {
      ++lines;
      line_start = line;
    }
  };
  const Marks32 marks = marks_for_looks();
  // After a key's ':' at p, found in the look at line: a value ending the
  // line or a block scalar of ASCII lines, taken, or the collection on the
  // next line, for the step at the ':'. Else false, and how tells who
  // judges it: the glance of 16 bytes any other block scalar, the scans
  // anything else. The ':' is the lowest of the
  // look's marks of a value, where the look holds it.
  Glanced how = Glanced::scans;
  const auto value_after = [&](const char* line, const Look32& look)
      QELT_GLANCE32 __attribute__((always_inline)) {
    if (p[1] != ' ') {
      how = Glanced::scans;
      return p[1] == '\n';
    }
    const char* at = line;
    unsigned value_marks = look.marks;
    if (p - line >= 32) [[unlikely]] {
      const Look32 past = look32(p, marks);
      at = p;
      value_marks = past.marks;
    }
    const char* after = value_end32(at, value_marks, p, wide_end);
    if (after == nullptr) {
      if (p[2] != '|' && p[2] != '>') {
        how = Glanced::scans;
        return false;
      }
      std::uint64_t crossed = 0;
      const char* last = nullptr;
      after = block_end32(p + 2, key_indent, wide_end, marks, crossed, last);
      if (after == nullptr) {
        how = Glanced::glance16;
        return false;
      }
      // Its last line's break, as if a scalar ended there.
      lines += crossed;
      line_start = last;
      block_nodes = nodes + 1;
      general_close = true;
    }
    ++nodes;
    p = after;
    at_colon = false;
    return true;
  };

  if (at_colon && p >= wide_end) return Glanced::scans;
  // The innermost collection, kept at hand.
  std::int64_t top_indent = 0;
  bool top_mapping = false;
  if (depth != 0) {
    top_indent = open[depth - 1].indent;
    top_mapping = open[depth - 1].mapping;
  }
  for (;;) {
    const char* line = nullptr;
    Look32 look{};
    std::int64_t column = 0;
    const char* text = nullptr;
    if (at_colon) {
      // p at a key's ':': a value ending the line, or a collection on the
      // next.
      if (p[1] != '\n') {
        if (p[1] != ' ') return leave(Glanced::scans);
        if (!value_after(p, look32(p, marks))) return leave(how);
        continue;
      }
      line = p + 2;
      if (line >= wide_end || !room()) return leave(Glanced::scans);
      look = look32(line, marks);
      column = indent_of(look);
      text = line + column;
      if (text[0] == '-') {
        if ((text[1] != ' ' && text[1] != '\n') || column < key_indent) {
          return leave(Glanced::scans);
        }
        open[depth++] = Open{false, column};
        top_indent = column;
        top_mapping = false;
        ++nodes;
        ++lines;
        line_start = line;
        p = text;
        at_colon = false;
        after_close = false;
        if (text[1] != ' ') return leave(Glanced::scans);
      } else {
        if (column <= key_indent || lead_of(*text) != Lead::plain) {
          return leave(Glanced::scans);
        }
        const char* stop = key_stop32(line, key_marks(look), wide_end);
        if (stop == nullptr || *stop != ':') return leave(Glanced::scans);
        open[depth++] = Open{true, column};
        top_indent = column;
        top_mapping = true;
        nodes += 2;
        ++lines;
        line_start = line;
        p = stop;
        key_indent = column;
        if (!value_after(line, look)) return leave(how);
        continue;
      }
    } else {
      // p at the break ending a line: the next entry of the innermost
      // collection, perhaps after the ends of collections.
      line = p + 1;
      if (line >= wide_end) return leave(Glanced::scans);
      look = look32(line, marks);
      column = indent_of(look);
      text = line + column;
      if (column != top_indent || (!top_mapping && !dash_entry(text)))
          [[unlikely]] {
        const Lead lead = lead_of(*text);
        if (column > top_indent || lead == Lead::gap ||
            (column == top_indent && lead == Lead::dash)) {
          return leave(Glanced::scans);
        }
        // The line is moved to where the ends stop, or by the key after
        // them.
        const auto move_here = [&] {
          ++lines;
          line_start = line;
        };
        p = text;
        after_close = true;
        // Then the collections indented more, and a sequence at the
        // line's own column that it is no entry of.
        for (;;) {
          if (--depth == 0) {
            move_here();
            return leave(Glanced::ended);
          }
          top_indent = open[depth - 1].indent;
          top_mapping = open[depth - 1].mapping;
          if (column < top_indent) {
            general_close = true;
          } else if (column != top_indent || top_mapping || dash_entry(text)) {
            break;
          } else if (*text == '-') {
            move_here();
            return leave(Glanced::scans);
          }
        }
        if (column != top_indent || !top_mapping) move_here();
        if (column != top_indent) return leave(Glanced::scans);
      }
    }
    // The line's text at the innermost collection's column: a key, or an
    // entry.
    if (top_mapping) [[likely]] {
      const char* stop = lead_of(*text) == Lead::plain
                             ? key_stop32(line, key_marks(look), wide_end)
                             : nullptr;
      if (stop == nullptr || *stop != ':') {
        // After ends, p is at the text, and the line is moved to.
        if (p == text) {
          ++lines;
          line_start = line;
        }
        return leave(Glanced::scans);
      }
      ++lines;
      line_start = line;
      ++nodes;
      p = stop;
      key_indent = column;
      at_colon = true;
      if (!value_after(line, look)) return leave(how);
      continue;
    }
    const auto at = static_cast<unsigned>(column + 2);
    if (at >= 32) return leave(Glanced::scans);
    const char* entry = line + at;
    if (lead_of(*entry) == Lead::plain) {
      const char* stop =
          key_stop32(line, (look.spaces | look.marks) & (~0u << at), wide_end);
      if (stop == nullptr || static_cast<unsigned char>(*stop) >= 0x80) {
        return leave(Glanced::scans);
      }
      if (*stop == ':') {
        if ((stop[1] != ' ' && stop[1] != '\n') || !room()) {
          return leave(Glanced::scans);
        }
        move_to(line);
        open[depth++] = Open{true, column + 2};
        top_indent = column + 2;
        top_mapping = true;
        nodes += 2;
        p = stop;
        key_indent = column + 2;
        at_colon = true;
        if (!value_after(line, look)) return leave(how);
        continue;
      }
    }
    const char* after = entry_end32(line, look, entry, wide_end);
    if (after == nullptr) return leave(Glanced::scans);
    move_to(line);
    ++nodes;
    p = after;
  }
}

// The glance, called.
QELT_GLANCE32 Glanced glance32(SkimState& state) {
  return glance32_here(state);
}
#endif

// Where the looks of a pass that starts at p end. For a line that begins
// before it, 16 bytes can be read from anywhere in its first 64 and from
// anywhere before it, and the fast paths' loops of 16 bytes would still be
// taking 16 at a time there; with those loops off, no line begins before
// it.
const char* wide_end_from(const char* p, const char* end) {
  return end - p - 112 >= base::wide_floor_16() ? end - 96 : p;
}

}  // namespace

const char* Parser::skim_block_scalar(const char* p, std::int64_t n,
                                      std::uint64_t& lines,
                                      const char*& line_start) const {
  const char* const wide_end = wide_end_from(p, end_);
  std::uint64_t crossed = 0;
  const char* last = nullptr;
  const char* after = block_scalar_end(p, n, end_, wide_end, crossed, last);
  if (after != nullptr) {
    lines += crossed;
    line_start = last;
  }
  return after;
}

// The lines are taken just as fast_nested_collection, fast_key, fast_value
// and fast_entry take them, one after another (but that a plain value's
// next line is looked at once: where fast_value_end would decline for it,
// the next step declines too); the only steps of the
// general path met on the way are the ends of collections at a line
// indented less than the innermost one, which end it whatever the line
// holds. The state left behind is the one those steps leave.
SkimState Parser::skim_start(SkimOpen* open) {
  const std::size_t nesting = stack_.size();
  const std::size_t most_open =
      nesting + skim_depth <= max_nesting_depth ? skim_depth
      : nesting >= max_nesting_depth            ? 0
                                                : max_nesting_depth - nesting;
  // At the key's ':', nothing counted yet. The node count just after the
  // last block scalar: where it is the count at the end, no scalar came
  // after it.
  return SkimState{open,
                   0,
                   most_open,
                   wide_end_from(p_, end_),
                   p_,
                   line_start_,
                   0,
                   0,
                   std::numeric_limits<std::uint64_t>::max(),
                   top().indent,
                   true,
                   false,
                   false};
}

std::uint64_t Parser::skim_nodes() {
#if defined(QELT_BYTES32)
  if (end_ - p_ - 112 >= base::wide_floor_32() && cpu_has_bit_instructions) {
    return skim_nodes_wide();
  }
#endif
  return skim_nodes_narrow();
}

// Its own call, so that the wide one is entered with no set-up of this.
[[gnu::noinline]] std::uint64_t Parser::skim_nodes_narrow() {
  std::array<Open, skim_depth> open;
  SkimState state = skim_start(open.data());
  return skim_on(state, false, Glanced::none);
}

#if defined(QELT_BYTES32)
// Most values end within the first glance, which then leaves the state
// for the pass to take over as it stands.
QELT_GLANCE32 std::uint64_t Parser::skim_nodes_wide() {
  std::array<Open, skim_depth> open;
  SkimState state = skim_start(open.data());
  const Glanced how = glance32_here(state);
  if (how == Glanced::ended) return skim_ended(state);
  SkimState rest = state;
  return skim_on(rest, true, how);
}
#endif

std::uint64_t Parser::skim_ended(const SkimState& state) {
  // As the close of the value leaves it: the key's mapping awaits its next
  // key, and the last node was no flow node.
  line_ += state.lines;
  line_start_ = state.line_start;
  p_ = state.p;
  if (state.general_close) tab_before_ = false;
  json_like_ = false;
  multi_line_ = state.nodes == state.block_nodes;
  top().phase = Phase::key;
  return state.nodes;
}

std::uint64_t Parser::skim_on(SkimState& state, [[maybe_unused]] bool wide32,
                              [[maybe_unused]] Glanced glanced) {
  Open* const open = state.open;
  std::size_t depth = state.depth;
  std::uint64_t nodes = state.nodes;
  std::uint64_t lines = state.lines;
  const char* line_start = state.line_start;
  const char* p = state.p;
  bool at_colon = state.at_colon;            // after a key: its ':' at p
  bool after_close = state.after_close;      // p at the text that closed one
  bool general_close = state.general_close;  // a general step was taken
  std::uint64_t block_nodes = state.block_nodes;
  std::int64_t key_indent = state.key_indent;

  const auto move_to = [&](const char* line) {
    if (line != line_start) {
      ++lines;
      line_start = line;
    }
  };
  const std::size_t most_open = state.most_open;
  const auto room = [&] { return depth < most_open; };

  // The scans of a line, each a look at the 16 bytes from where it starts
  // that gives the answer of the fast paths' scan when it finds what ends
  // the line's most common texts; else that scan.
  const char* const wide_end = state.wide_end;
  const auto text_of = [this, wide_end](const char* line) -> const char* {
#if defined(QELT_BYTES16)
    if (line < wide_end) {
      const unsigned spaces =
          base::marks16(base::equal16(base::load16(line), base::splat16(' ')));
      if (spaces != 0xffff) return line + lowest(~spaces);
    }
#else
    (void)wide_end;
#endif
    return line + fast::leading_spaces(line, end_);
  };
  // As fast_key_end: past ASCII text, the first stop is the one the scan
  // finds whether it goes byte at a time or 16 bytes at a time.
  const auto key_end = [this, wide_end](const char* key) -> const char* {
    if (key >= end_ || !fast::scalar_start(*key)) return nullptr;
#if defined(QELT_BYTES16)
    if (key < wide_end) {
      const base::Bytes16 bytes = base::load16(key + 1);
      const unsigned stops = base::marks16(
          base::either16(base::at_most_or_del16(bytes, ' '),
                         base::equal16(bytes, base::splat16(':'))));
      if (stops != 0) {
        const char* stop = key + 1 + lowest(stops);
        if (*stop == ':') return blank_or_end(stop + 1) ? stop : nullptr;
        if (static_cast<unsigned char>(*stop) < 0x80) return nullptr;
      }
    }
#else
    (void)wide_end;
#endif
    return fast_key_end(key);
  };
  // As fast_line_value_end: the first stop of plain_value_line_end's first
  // 16 bytes, where that is the line's break.
  const auto value_end = [this, wide_end](const char* value) -> const char* {
#if defined(QELT_BYTES16)
    if (value < wide_end && fast::scalar_start(*value)) {
      const base::Bytes16 bytes = base::load16(value);
      const unsigned stops = base::marks16(base::either16(
          base::at_most_or_del16(bytes, 0x1f),
          base::either16(base::equal16(bytes, base::splat16(':')),
                         base::equal16(bytes, base::splat16('#')))));
      if (stops != 0) {
        const char* stop = value + lowest(stops);
        if (*stop == '\n') return stop[-1] == ' ' ? nullptr : stop;
      }
    }
#else
    (void)wide_end;
#endif
    ScalarStyle style = ScalarStyle::plain;
    return fast_line_value_end(value, style);
  };

  // Block collections of a line an entry, in one loop: each line as the
  // steps of the loop below take it, read off looks at 16 bytes at a time
  // and little else, so lines before wide_end only. At any other line, the
  // loop below goes on from the state reached, which is its own. True when
  // the value has ended.
  const auto lines_at_a_glance = [&]() -> bool {
#if defined(QELT_BYTES16)
    using namespace base;
    const Bytes16 space = splat16(' ');
    const Bytes16 colon = splat16(':');
    const Bytes16 hash = splat16('#');
    // The text of the line at line, and the number of spaces before it
    // when fewer than 16.
    const auto indented = [&](const char* line, std::int64_t& column) {
      const unsigned spaces = marks16(equal16(load16(line), space));
      column = static_cast<std::int64_t>(lowest(~spaces));
      return line + column;
    };
    // The first byte from a plain key's start on that is no printable
    // ASCII or is a ':', where one is found before wide_end; else nullptr.
    const auto first_key_stop = [&](const char* key) -> const char* {
      const auto stops_at = [&](const char* from) {
        const Bytes16 bytes = load16(from);
        return marks16(
            either16(outside16(bytes, '!', '~'), equal16(bytes, colon)));
      };
      unsigned stops = stops_at(key);
      const char* from = key;
      while (stops == 0) [[unlikely]] {
          from += 16;
          if (from >= wide_end) return nullptr;
          stops = stops_at(from);
        }
      return from + lowest(stops);
    };
    // Where next_plain_stop ends the plain key at key, where that is ASCII;
    // key itself where no plain key begins there; else nullptr.
    const auto key_stop = [&](const char* key) -> const char* {
      if (lead_of(*key) != Lead::plain) return key;
      const char* stop = first_key_stop(key);
      return stop != nullptr && static_cast<unsigned char>(*stop) < 0x80
                 ? stop
                 : nullptr;
    };
    // Where fast_line_value_end ends the value at value, where its scan
    // goes to the line's break 16 bytes at a time; else nullptr.
    const auto value_stop = [&](const char* value) -> const char* {
      const char c = *value;
      const Lead lead = lead_of(c);
      if (lead == Lead::plain ||
          (lead == Lead::dash && value[1] > ' ' && value[1] < 0x7f)) {
        const char* from = value;
        do {
          const Bytes16 bytes = load16(from);
          const unsigned stops = marks16(
              either16(outside16(bytes, ' ', '~'),
                       either16(equal16(bytes, colon), equal16(bytes, hash))));
          if (stops == 0) {
            from += 16;
            continue;
          }
          const char* stop = from + lowest(stops);
          if (*stop == '\n') [[likely]] {
            return stop[-1] != ' ' ? stop : nullptr;
          }
          // A ':' before text or a '#' after it is the value's own, and
          // the scan looks on from past it.
          if (*stop == ':') {
            if (chars::is(stop[1], chars::blank | chars::line_break)) {
              return nullptr;
            }
          } else if (*stop != '#' || stop[-1] == ' ') {
            return nullptr;
          }
          from = stop + 1;
        } while (from < wide_end);
        return nullptr;
      }
      if (lead != Lead::quote) return nullptr;
      // As skip_quoted_text finds its end: the quote, where the text holds
      // no control and no escape.
      const Bytes16 quote = splat16(c);
      const Bytes16 other = splat16(c == '"' ? '\\' : c);
      const char* from = value + 1;
      do {
        const Bytes16 bytes = load16(from);
        const unsigned stops = marks16(
            either16(at_most16(bytes, 0x1f),
                     either16(equal16(bytes, quote), equal16(bytes, other))));
        if (stops != 0) {
          const char* stop = from + lowest(stops);
          return *stop == c && stop[1] == '\n' ? stop + 1 : nullptr;
        }
        from += 16;
      } while (from < wide_end);
      return nullptr;
    };
    // Where a plain key at key ends with its ':', for a line of a mapping;
    // else nullptr.
    const auto key_colon = [&](const char* key) -> const char* {
      if (lead_of(*key) != Lead::plain) return nullptr;
      const char* stop = first_key_stop(key);
      return stop != nullptr && *stop == ':' ? stop : nullptr;
    };
    // At a key's ':', most often a value ending the line, taken in the
    // step of its key; else the step at the ':' judges it.
    const auto value_at_once = [&] {
      if (p[1] == ' ') [[likely]] {
        if (const char* after = value_stop(p + 2)) {
          ++nodes;
          p = after;
          at_colon = false;
        }
      }
    };
    // As block_scalar_end takes a block scalar at header, where all its
    // lines are ASCII text and begin before wide_end: the break of its
    // last line, moved to; else nullptr, for the loop below to judge it.
    // Its own loop, not a call: the glance keeps its state in registers.
    const auto ascii_block_scalar_end = [&](const char* header) -> const char* {
      if (*header != '|' && *header != '>') return nullptr;
      const char* q = header + 1;
      if (*q == '-' || *q == '+') ++q;
      if (*q != '\n') return nullptr;
      const char* line = q + 1;
      if (line >= wide_end) return nullptr;
      const unsigned first_spaces = marks16(equal16(load16(line), space));
      if (first_spaces == 0xffff) return nullptr;
      const auto indent = static_cast<std::int64_t>(lowest(~first_spaces));
      if (indent <= key_indent) return nullptr;
      std::uint64_t crossed = 0;
      const char* last = line;
      for (;;) {
        if (line >= wide_end) return nullptr;
        const unsigned spaces = marks16(equal16(load16(line), space));
        if (spaces == 0xffff) return nullptr;
        const auto column = static_cast<std::int64_t>(lowest(~spaces));
        const char* text = line + column;
        if (chars::is(*text, chars::blank | chars::line_break)) {
          return nullptr;
        }
        if (column < indent) break;
        const char* from = text;
        unsigned stops = 0;
        for (;;) {
          stops = marks16(outside16(load16(from), ' ', '~'));
          if (stops != 0) break;
          from += 16;
          if (from >= wide_end) return nullptr;
        }
        const char* stop = from + lowest(stops);
        if (*stop != '\n') return nullptr;
        ++crossed;
        last = line;
        line = stop + 1;
      }
      lines += crossed;
      line_start = last;
      block_nodes = nodes + 1;
      general_close = true;
      return line - 1;
    };
    if (at_colon && p >= wide_end) return false;
    // The innermost collection, kept at hand.
    std::int64_t top_indent = 0;
    bool top_mapping = false;
    if (depth != 0) {
      top_indent = open[depth - 1].indent;
      top_mapping = open[depth - 1].mapping;
    }
    for (;;) {
      const char* line = nullptr;
      const char* text = nullptr;
      std::int64_t column = 0;
      if (at_colon) {
        // p at a key's ':': a value ending the line, or a collection on
        // the next.
        if (p[1] != '\n') {
          if (p[1] != ' ') return false;
          const char* after = value_stop(p + 2);
          if (after == nullptr) after = ascii_block_scalar_end(p + 2);
          if (after == nullptr) return false;
          ++nodes;
          p = after;
          at_colon = false;
          continue;
        }
        line = p + 2;
        if (line >= wide_end || !room()) return false;
        text = indented(line, column);
        if (text[0] == '-') {
          if ((text[1] != ' ' && text[1] != '\n') || column < key_indent) {
            return false;
          }
          open[depth++] = Open{false, column};
          top_indent = column;
          top_mapping = false;
          ++nodes;
          ++lines;
          line_start = line;
          p = text;
          at_colon = false;
          after_close = false;
          if (text[1] != ' ') return false;
        } else {
          if (column <= key_indent) return false;
          const char* stop = key_colon(text);
          if (stop == nullptr) return false;
          open[depth++] = Open{true, column};
          top_indent = column;
          top_mapping = true;
          nodes += 2;
          ++lines;
          line_start = line;
          p = stop;
          key_indent = column;
          value_at_once();
          continue;
        }
      } else {
        // p at the break ending a line: the next entry of the innermost
        // collection, perhaps after the ends of collections.
        line = p + 1;
        if (line >= wide_end) return false;
        text = indented(line, column);
        if (column != top_indent || (!top_mapping && !dash_entry(text)))
            [[unlikely]] {
          const Lead lead = lead_of(*text);
          if (column > top_indent || lead == Lead::gap ||
              (column == top_indent && lead == Lead::dash)) {
            return false;
          }
          // The line is moved to where the ends stop, or by the key after
          // them.
          const auto move_here = [&] {
            ++lines;
            line_start = line;
          };
          p = text;
          after_close = true;
          // Then the collections indented more, and a sequence at the
          // line's own column that it is no entry of.
          for (;;) {
            if (--depth == 0) {
              move_here();
              return true;
            }
            top_indent = open[depth - 1].indent;
            top_mapping = open[depth - 1].mapping;
            if (column < top_indent) {
              general_close = true;
            } else if (column != top_indent || top_mapping ||
                       dash_entry(text)) {
              break;
            } else if (*text == '-') {
              move_here();
              return false;
            }
          }
          if (column != top_indent || !top_mapping) move_here();
          if (column != top_indent) return false;
        }
      }
      // The line's text at the innermost collection's column: a key, or
      // an entry.
      if (top_mapping) [[likely]] {
        const char* stop = key_colon(text);
        if (stop == nullptr) {
          // After ends, p is at the text, and the line is moved to.
          if (p == text) {
            ++lines;
            line_start = line;
          }
          return false;
        }
        ++lines;
        line_start = line;
        ++nodes;
        p = stop;
        key_indent = column;
        at_colon = true;
        value_at_once();
        continue;
      }
      const char* entry = text + 2;
      {
        const char* stop = key_stop(entry);
        if (stop == nullptr) return false;
        if (stop != entry && *stop == ':') {
          if (stop[1] != ' ' && stop[1] != '\n') return false;
          if (!room()) return false;
          move_to(line);
          open[depth++] = Open{true, column + 2};
          top_indent = column + 2;
          top_mapping = true;
          nodes += 2;
          p = stop;
          key_indent = column + 2;
          at_colon = true;
          value_at_once();
          continue;
        }
      }
      const char* after = value_stop(entry);
      if (after == nullptr) return false;
      move_to(line);
      ++nodes;
      p = after;
    }
#else
    return false;
#endif
  };

  // A glance just taken counts for the first step only.
  for (;; glanced = Glanced::none) {
    if (at_colon || (p < end_ && *p == '\n')) {
      bool narrow = true;
#if defined(QELT_BYTES32)
      if (wide32) {
        Glanced how = glanced;
        if (how == Glanced::none) {
          state = SkimState{
              open,       depth,       most_open,    wide_end,    p,
              line_start, nodes,       lines,        block_nodes, key_indent,
              at_colon,   after_close, general_close};
          how = glance32(state);
          depth = state.depth;
          p = state.p;
          line_start = state.line_start;
          nodes = state.nodes;
          lines = state.lines;
          block_nodes = state.block_nodes;
          key_indent = state.key_indent;
          at_colon = state.at_colon;
          after_close = state.after_close;
          general_close = state.general_close;
        }
        if (how == Glanced::ended) break;
        narrow = how == Glanced::glance16;
      }
#endif
      if (narrow) {
        const char* const from = p;
        if (lines_at_a_glance()) break;
        if (p != from) continue;
      }
    }
    if (at_colon) {
      // ": value" ending its line, else "key:" ending it and the collection
      // on the next line.
      if (end_ - p >= 3 && p[1] == ' ') {
        if (const char* after = value_end(p + 2)) {
          ++nodes;
          p = after;
          at_colon = false;
          continue;
        }
        if (p[2] == '|' || p[2] == '>') {
          if (const char* after =
                  skim_block_scalar(p + 2, key_indent, lines, line_start)) {
            // Its last line's break, as if a scalar ended there.
            ++nodes;
            block_nodes = nodes;
            p = after - 1;
            at_colon = false;
            general_close = true;
            continue;
          }
        }
      }
      if (end_ - p < 4 || p[1] != '\n' || !room()) return 0;
      const char* line = p + 2;
      const char* text = text_of(line);
      const auto column = static_cast<std::int64_t>(text - line);
      if (end_ - text >= 2 && text[0] == '-' &&
          (text[1] == ' ' || text[1] == '\n') && column >= key_indent) {
        open[depth++] = Open{false, column};
        ++nodes;
        move_to(line);
        p = text;
        at_colon = false;
        after_close = false;
        continue;
      }
      if (column <= key_indent) return 0;
      const char* colon = key_end(text);
      if (colon == nullptr) return 0;
      open[depth++] = Open{true, column};
      nodes += 2;
      move_to(line);
      p = colon;
      key_indent = column;
      continue;
    }
    const Open& top_open = open[depth - 1];
    const std::int64_t indent = top_open.indent;
    // The next line at the innermost collection's column, or its end.
    const char* line = nullptr;
    bool ends = false;
    if (p < end_ && *p == '\n') {
      line = p + 1;
      const char* text = text_of(line);
      if (text - line < indent) {
        ends = text == end_ ||
               (!chars::is(*text, chars::blank | chars::line_break) &&
                *text != '#');
        if (!ends) return 0;
      }
    } else {
      const auto column = static_cast<std::int64_t>(p - line_start);
      if (after_close && (p == end_ || column < indent)) {
        // Where the fast paths decline, the general path ends this one too.
        general_close = true;
        ends = true;
      } else if (column != indent) {
        return 0;
      }
      line = line_start;
    }
    if (!ends && !top_open.mapping) {
      const char* dash = line + indent;
      if (end_ - dash < 3) return 0;
      if (dash[0] != '-' || dash[1] != ' ') {
        if (chars::is(dash[0], chars::blank | chars::line_break) ||
            dash[0] == '#' || dash[0] == '-') {
          return 0;
        }
        ends = true;
      }
    }
    if (ends) {
      move_to(line);
      p = text_of(line);
      after_close = true;
      if (--depth == 0) break;
      continue;
    }
    after_close = false;
    if (top_open.mapping) {
      const char* colon = key_end(line + indent);
      if (colon == nullptr) return 0;
      move_to(line);
      ++nodes;
      p = colon;
      key_indent = indent;
      at_colon = true;
      continue;
    }
    const char* entry = line + indent + 2;
    if (const char* colon = key_end(entry)) {
      if (!room()) return 0;
      move_to(line);
      open[depth++] = Open{true, indent + 2};
      nodes += 2;
      p = colon;
      key_indent = indent + 2;
      at_colon = true;
      continue;
    }
    const char* after = value_end(entry);
    if (after == nullptr) return 0;
    move_to(line);
    ++nodes;
    p = after;
  }
  state.p = p;
  state.line_start = line_start;
  state.nodes = nodes;
  state.lines = lines;
  state.block_nodes = block_nodes;
  state.general_close = general_close;
  return skim_ended(state);
}

}  // namespace qelt::reader
