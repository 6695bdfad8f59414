#include "writer/yaml11_types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "base/hex.h"

namespace qelt::writer {
namespace {

// YAML 1.1's boolean words, the short y and n forms among them (PyYAML
// leaves those two out; Go's YAML 1.1 readers, kubectl's among them, do
// not), and its null words; the empty text is a null too.
constexpr std::array<std::string_view, 22> boolean_words = {
    "y",  "Y",  "yes",  "Yes",  "YES",  "n",     "N",     "no",
    "No", "NO", "true", "True", "TRUE", "false", "False", "FALSE",
    "on", "On", "ON",   "off",  "Off",  "OFF"};
constexpr std::array<std::string_view, 4> null_words = {"~", "null", "Null",
                                                        "NULL"};
constexpr std::size_t longest_word = 5;
// The first bytes of those words, of the merge key "<<" and of "=".
constexpr std::string_view word_starts = "yYnNtTfFoO~<=";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_digit_or_underscore(char c) {
  return is_digit(c) || c == '_';
}

bool is_binary_or_underscore(char c) {
  return c == '0' || c == '1' || c == '_';
}

bool is_octal_or_underscore(char c) {
  return (c >= '0' && c <= '7') || c == '_';
}

bool is_hex_or_underscore(char c) {
  return base::is_hex_digit(c) || c == '_';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Reads a text from the front; every YAML 1.1 form below is matched by one
// pass, since each of its repeated parts stops where the next part's first
// character cannot belong to it, so no other split could match.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  [[nodiscard]] bool done() const { return rest_.empty(); }
  [[nodiscard]] std::string_view rest() const { return rest_; }

  bool take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  bool take_one_of(std::string_view set) {
    if (rest_.empty() || set.find(rest_.front()) == std::string_view::npos) {
      return false;
    }
    rest_.remove_prefix(1);
    return true;
  }
  /// The longest run at the front whose bytes keep accepts, taken.
  template <class Keep>
  std::string_view take_run(Keep keep) {
    std::size_t n = 0;
    while (n < rest_.size() && keep(rest_[n])) ++n;
    const std::string_view run = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return run;
  }

 private:
  std::string_view rest_;
};

// "([eE][-+][0-9]+)?" and the end of the text.
bool exponent_ends(Scanner& s) {
  if (s.done()) return true;
  return s.take_one_of("eE") && s.take_one_of("+-") &&
         !s.take_run(is_digit).empty() && s.done();
}

// "(:[0-5]?[0-9])+": base-60 digits after a first group.
bool take_sexagesimal_groups(Scanner& s) {
  bool any = false;
  while (s.take(':')) {
    const std::string_view digits = s.take_run(is_digit);
    if (digits.empty() || digits.size() > 2) return false;
    if (digits.size() == 2 && digits.front() > '5') return false;
    any = true;
  }
  return any;
}

// int:   [-+]?0b[0-1_]+ | [-+]?0[0-7_]+ | [-+]?(0|[1-9][0-9_]*)
//        | [-+]?0x[0-9a-fA-F_]+ | [-+]?[1-9][0-9_]*(:[0-5]?[0-9])+
// float: [-+]?[0-9][0-9_]*\.[0-9_]*([eE][-+][0-9]+)?
//        | \.[0-9][0-9_]*([eE][-+][0-9]+)?
//        | [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*
//        | [-+]?\.(inf|Inf|INF) | \.(nan|NaN|NAN)
Yaml11Type number_type(std::string_view text) {
  Scanner s(text);
  const bool has_sign = s.take_one_of("+-");
  if (s.take('.')) {
    const std::string_view rest = s.rest();
    if (rest == "inf" || rest == "Inf" || rest == "INF") {
      return Yaml11Type::real;
    }
    if (has_sign) return Yaml11Type::text;
    if (rest == "nan" || rest == "NaN" || rest == "NAN") {
      return Yaml11Type::real;
    }
    if (!s.take_one_of("0123456789")) return Yaml11Type::text;
    s.take_run(is_digit_or_underscore);
    return exponent_ends(s) ? Yaml11Type::real : Yaml11Type::text;
  }
  const std::string_view body = s.rest();
  if (body.starts_with("0b") || body.starts_with("0x")) {
    s = Scanner(body.substr(2));
    const bool digits = !s.take_run(body[1] == 'b' ? is_binary_or_underscore
                                                   : is_hex_or_underscore)
                             .empty();
    return digits && s.done() ? Yaml11Type::integer : Yaml11Type::text;
  }
  if (!s.take_one_of("0123456789")) return Yaml11Type::text;
  s.take_run(is_digit_or_underscore);
  const bool leading_zero = body.front() == '0';
  if (s.done()) {
    if (!leading_zero) return Yaml11Type::integer;
    Scanner octal(body.substr(1));  // "0" alone, or "0[0-7_]+"
    octal.take_run(is_octal_or_underscore);
    return octal.done() ? Yaml11Type::integer : Yaml11Type::text;
  }
  if (s.take('.')) {
    s.take_run(is_digit_or_underscore);
    return exponent_ends(s) ? Yaml11Type::real : Yaml11Type::text;
  }
  if (!take_sexagesimal_groups(s)) return Yaml11Type::text;
  if (s.done()) return leading_zero ? Yaml11Type::text : Yaml11Type::integer;
  if (!s.take('.')) return Yaml11Type::text;
  s.take_run(is_digit_or_underscore);
  return s.done() ? Yaml11Type::real : Yaml11Type::text;
}

// [0-9]{4}-[0-9]{2}-[0-9]{2}
// | [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}
//   (\.[0-9]*)?([ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?
bool is_timestamp(std::string_view text) {
  Scanner s(text);
  const auto digits_between = [&s](std::size_t least, std::size_t most) {
    const std::size_t n = s.take_run(is_digit).size();
    return n >= least && n <= most;
  };
  if (!digits_between(4, 4) || !s.take('-')) return false;
  const std::size_t month = s.take_run(is_digit).size();
  if (month < 1 || month > 2 || !s.take('-')) return false;
  const std::size_t day = s.take_run(is_digit).size();
  if (day < 1 || day > 2) return false;
  if (s.done()) return month == 2 && day == 2;
  if (!s.take_one_of("Tt") && s.take_run(is_blank).empty()) return false;
  if (!digits_between(1, 2) || !s.take(':') || !digits_between(2, 2) ||
      !s.take(':') || !digits_between(2, 2)) {
    return false;
  }
  if (s.take('.')) s.take_run(is_digit);
  if (s.done()) return true;
  s.take_run(is_blank);
  if (s.take('Z')) return s.done();
  if (!s.take_one_of("+-") || !digits_between(1, 2)) return false;
  if (s.take(':') && !digits_between(2, 2)) return false;
  return s.done();
}

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& words,
               std::string_view text) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

}  // namespace

Yaml11Type yaml11_plain_type(std::string_view text) {
  if (text.empty()) return Yaml11Type::null;
  const char first = text.front();
  if (first == '+' || first == '-' || first == '.' || is_digit(first)) {
    const Yaml11Type number = number_type(text);
    if (number != Yaml11Type::text) return number;
    return is_timestamp(text) ? Yaml11Type::timestamp : Yaml11Type::text;
  }
  // Most texts are words that begin otherwise, and stop here.
  if (text.size() > longest_word ||
      word_starts.find(first) == std::string_view::npos) {
    return Yaml11Type::text;
  }
  if (is_one_of(boolean_words, text)) return Yaml11Type::boolean;
  if (is_one_of(null_words, text)) return Yaml11Type::null;
  if (text == "<<") return Yaml11Type::merge;
  if (text == "=") return Yaml11Type::value;
  return Yaml11Type::text;
}

}  // namespace qelt::writer
