// Tells the parser whether a flow collection it is about to read is an
// implicit key: whether it closes on its line, within an implicit key's
// length, with ':' after it. A bracket with no ']' or '}' and ':' close
// enough after it is no key, which a search that only moves on tells at
// once; otherwise it skims brackets and quotes only, and remembers what it
// saw, so that nested collections are skimmed once in all, not once each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelt::reader {

class KeyScout {
 public:
  explicit KeyScout(const char* end) : end_(end) {}

  /// p is a '[' or '{' on the line that begins at line_start; asked in
  /// increasing order of p within a line.
  [[nodiscard]] bool is_key(const char* p, const char* line_start);

 private:
  enum class Verdict : std::int8_t { unknown, key, not_key };
  enum class Mode : std::uint8_t {
    normal,
    single_quoted,
    double_quoted,
    property,  // an anchor, alias or tag shorthand: up to a blank
    verbatim_tag,
  };
  struct Bracket {
    const char* at;
    std::uint64_t characters;  // characters skimmed before it on the line
    Verdict verdict;
  };

  void restart(const char* p, const char* line_start);
  void step();
  void skip_text();
  void skip_quoted();
  void step_normal(char c);
  void close_bracket();
  void end_line();
  [[nodiscard]] Bracket* find(const char* p);
  [[nodiscard]] bool closer_with_colon_near(const char* p);
  void forget_before(const char* p);

  const char* end_;
  const char* line_start_ = nullptr;  // the line skimmed; nullptr: none
  const char* pos_ = nullptr;
  std::uint64_t characters_ = 0;  // characters from the first bracket on
  Mode mode_ = Mode::normal;
  bool in_plain_ = false;    // quotes inside a plain scalar are text
  bool after_json_ = false;  // a quoted scalar or a flow collection ended
  bool line_done_ = false;
  std::vector<Bracket> seen_;        // in order of place
  std::size_t first_ = 0;            // seen_ before it: forgotten
  std::uint64_t first_number_ = 0;   // the number of seen_[0]
  std::vector<std::uint64_t> open_;  // numbers of brackets not closed
  // The next ']' or '}' with ':' after it on the line, or the line's end,
  // from where the parser last asked on; nullptr: not looked for yet.
  const char* closer_ = nullptr;
};

}  // namespace qelt::reader
