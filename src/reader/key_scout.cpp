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
  if (mode_ == Mode::single_quoted || mode_ == Mode::double_quoted) {
    skip_quoted();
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
    case Mode::property:
      return;
    case Mode::verbatim_tag:
      if (c == '>') mode_ = Mode::normal;
      return;
    default:
      break;
  }
  step_normal(c);
}

// Inside quotes only the closing quote, a backslash's escape and a line
// break matter: the text between goes 16 bytes at a time.
void KeyScout::skip_quoted() {
  const bool single = mode_ == Mode::single_quoted;
  const char quote = single ? '\'' : '"';
  const char* run_end =
      chars::next_quoted_stop(pos_, end_, quote, single ? '\'' : '\\');
  characters_ += base::count_characters(
      std::string_view(pos_, static_cast<std::size_t>(run_end - pos_)));
  pos_ = run_end;
  if (pos_ == end_ || chars::is_break(*pos_)) return;  // ends the line next
  const char c = *pos_++;
  ++characters_;  // a quote, a backslash, a tab or another control
  if (c == quote) {
    if (single && pos_ < end_ && *pos_ == '\'') {
      ++characters_;
      ++pos_;
    } else {
      mode_ = Mode::normal;
      after_json_ = true;
    }
  } else if (c == '\\' && pos_ < end_ && !chars::is_break(*pos_)) {
    if (starts_character(*pos_)) ++characters_;
    ++pos_;
  }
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

// Whether a ']' or '}' with ':' after it (blanks between) stands on p's
// line close enough after p to close a key that begins at p. Looks for
// the next such closer once for many brackets: the search only moves on.
bool KeyScout::closer_with_colon_near(const char* p) {
  if (closer_ == nullptr || p > closer_) {
    const char* q = p;
    for (;;) {
      q = chars::next_of(q, end_, ']', '}', '\n', '\r');
      if (q == end_ || chars::is_break(*q)) break;
      const char* after = q + 1;
      while (after < end_ && chars::is_blank(*after)) ++after;
      if (after < end_ && *after == ':') break;
      ++q;
    }
    closer_ = q;
  }
  // A character takes four bytes at most.
  return closer_ != end_ && !chars::is_break(*closer_) &&
         static_cast<std::size_t>(closer_ - p) <
             4 * max_implicit_key_characters;
}

bool KeyScout::is_key(const char* p, const char* line_start) {
  if (line_start != line_start_) {
    restart(p, line_start);
    closer_ = nullptr;
  }
  // Most brackets are no key, and this tells so without a skim.
  if (!closer_with_colon_near(p)) return false;
  // A skim behind p starts afresh from p rather than catch up: what stands
  // before a bracket of the parser's cannot change whether it is a key.
  if (pos_ <= p) restart(p, line_start);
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
