#include "reader/key_scout.h"

#include "base/utf8.h"
#include "reader/chars.h"
#include "reader/limits.h"

namespace qelt::reader {

using base::starts_character;

void KeyScout::restart(const char* p, const char* line_start) {
  line_start_ = line_start;
  pos_ = p;
  characters_ = 0;
  mode_ = Mode::normal;
  in_plain_ = false;
  after_json_ = false;
  line_done_ = false;
  seen_.clear();
  first_ = 0;
  first_number_ = 0;
  open_.clear();
}

// Skims one byte: brackets, the quotes and properties that may hold
// brackets as text, and where a plain scalar runs.
void KeyScout::step() {
  if (pos_ == end_ || chars::is_break(*pos_)) {
    end_line();
    return;
  }
  const char c = *pos_;
  if (mode_ == Mode::property &&
      chars::is(c, chars::blank | chars::flow_indicator)) {
    mode_ = Mode::normal;
  }
  if (!chars::is(c, chars::scout_stop)) {
    // A run of text: plain, or inside quotes or a property.
    skip_text();
    return;
  }
  if (starts_character(c)) ++characters_;
  ++pos_;
  switch (mode_) {
    case Mode::single_quoted:
      if (c == '\'') {
        if (pos_ < end_ && *pos_ == '\'') {
          ++characters_;
          ++pos_;
        } else {
          mode_ = Mode::normal;
          after_json_ = true;
        }
      }
      return;
    case Mode::double_quoted:
      if (c == '\\' && pos_ < end_ && !chars::is_break(*pos_)) {
        if (starts_character(*pos_)) ++characters_;
        ++pos_;
      } else if (c == '"') {
        mode_ = Mode::normal;
        after_json_ = true;
      }
      return;
    case Mode::property:
      return;
    case Mode::verbatim_tag:
      if (c == '>') mode_ = Mode::normal;
      return;
    case Mode::normal:
      break;
  }
  step_normal(c);
}

// Runs over bytes that change nothing but the character count (and make
// what follows part of a plain scalar when they stand outside quotes).
void KeyScout::skip_text() {
  do {
    if (starts_character(*pos_)) ++characters_;
    ++pos_;
  } while (pos_ < end_ && !chars::is(*pos_, chars::scout_stop));
  if (mode_ == Mode::normal) {
    in_plain_ = true;
    after_json_ = false;
  }
}

void KeyScout::step_normal(char c) {
  const auto separated = [this] {
    return pos_ == end_ || chars::is(*pos_, chars::blank | chars::line_break |
                                                chars::flow_indicator);
  };
  // After a quoted scalar or a flow collection, ':' is the value indicator
  // even when the value touches it ({"a":"b"}); blanks keep that so.
  const bool after_json = after_json_;
  after_json_ = false;
  switch (c) {
    case '[':
    case '{':
      open_.push_back(first_number_ + seen_.size());
      seen_.push_back(Bracket{pos_ - 1, characters_, Verdict::unknown});
      in_plain_ = false;
      return;
    case ']':
    case '}':
      in_plain_ = false;
      close_bracket();
      after_json_ = true;
      return;
    case ',':
      in_plain_ = false;
      return;
    case ' ':
    case '\t':
      if (pos_ < end_ && *pos_ == '#') end_line();  // a comment
      after_json_ = after_json;
      return;
    case '\'':
    case '"':
      if (in_plain_) break;
      mode_ = c == '\'' ? Mode::single_quoted : Mode::double_quoted;
      return;
    case '&':
    case '*':
    case '!':
      if (in_plain_) break;
      mode_ = c == '!' && pos_ < end_ && *pos_ == '<' ? Mode::verbatim_tag
                                                      : Mode::property;
      return;
    case ':':
      if (!after_json && !separated()) break;
      in_plain_ = false;
      return;
    case '?':
      if (in_plain_ || !separated()) break;
      return;
    default:
      break;
  }
  in_plain_ = true;
}

void KeyScout::close_bracket() {
  if (open_.empty()) return;
  const std::uint64_t number = open_.back();
  open_.pop_back();
  if (number < first_number_ + first_) return;  // the parser is past it
  Bracket& bracket = seen_[number - first_number_];
  if (characters_ - bracket.characters + 1 > max_implicit_key_characters) {
    bracket.verdict = Verdict::not_key;
    return;
  }
  const char* q = pos_;
  while (q < end_ && chars::is_blank(*q)) ++q;
  bracket.verdict = q < end_ && *q == ':' ? Verdict::key : Verdict::not_key;
}

void KeyScout::end_line() {
  line_done_ = true;
  for (const std::uint64_t number : open_) {
    if (number >= first_number_ + first_) {
      seen_[number - first_number_].verdict = Verdict::not_key;
    }
  }
  open_.clear();
}

KeyScout::Bracket* KeyScout::find(const char* p) {
  if (first_ < seen_.size() && seen_[first_].at == p) return &seen_[first_];
  return nullptr;
}

void KeyScout::forget_before(const char* p) {
  while (first_ < seen_.size() && seen_[first_].at < p) ++first_;
  if (first_ >= 1024 && first_ * 2 >= seen_.size()) {
    seen_.erase(seen_.begin(),
                seen_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_number_ += first_;
    first_ = 0;
  }
}

bool KeyScout::is_key(const char* p, const char* line_start) {
  if (line_start != line_start_) restart(p, line_start);
  while (pos_ <= p && !line_done_) step();
  forget_before(p);
  if (find(p) == nullptr) {
    // The parser saw a bracket where the skim did not: skim afresh from it.
    restart(p, line_start);
    step();
    if (find(p) == nullptr) return false;
  }
  const std::size_t index = first_;
  while (seen_[index].verdict == Verdict::unknown && !line_done_ &&
         characters_ - seen_[index].characters <= max_implicit_key_characters) {
    step();
  }
  return seen_[index].verdict == Verdict::key;
}

}  // namespace qelt::reader
