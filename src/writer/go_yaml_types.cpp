#include "writer/go_yaml_types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "base/hex.h"

namespace qelt::writer {
namespace {

// The readers look a plain text up among their words before anything else:
// v2's booleans (v3 has only true and false), the null words, the merge key
// and the special reals. The letter words count in three spellings each.
constexpr std::string_view special_reals[] = {
    ".nan",  ".NaN",  ".NAN",  ".inf",  ".Inf",  ".INF",
    "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF"};

char upper(char c) {
  return static_cast<char>(c - 'a' + 'A');
}

// text is the lower-case word, or it capitalised, or in upper case.
bool is_spelling_of(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  const bool upper_first = text[0] == upper(word[0]);
  if (text[0] != word[0] && !upper_first) return false;
  if (text.substr(1) == word.substr(1)) return true;
  if (!upper_first) return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (text[i] != upper(word[i])) return false;
  }
  return true;
}

bool is_special_word(std::string_view text) {
  switch (text.size()) {
    case 1:
      return text == "~" || is_spelling_of(text, "y") ||
             is_spelling_of(text, "n");
    case 2:
      return text == "<<" || is_spelling_of(text, "on") ||
             is_spelling_of(text, "no");
    case 3:
      return is_spelling_of(text, "yes") || is_spelling_of(text, "off");
    case 4:
      return is_spelling_of(text, "true") || is_spelling_of(text, "null");
    case 5:
      return is_spelling_of(text, "false");
    default:
      return false;
  }
}

bool is_special_real(std::string_view text) {
  return (text.size() == 4 || text.size() == 5) &&
         std::find(std::begin(special_reals), std::end(special_reals), text) !=
             std::end(special_reals);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The bytes a number may hold, underscores among them.
bool may_be_in_number(char c) {
  return base::is_hex_digit(c) || c == '.' || c == '+' || c == '-' ||
         c == 'x' || c == 'X' || c == 'o' || c == 'O' || c == '_';
}

std::size_t digit_run(std::string_view text, std::size_t at) {
  std::size_t n = 0;
  while (at + n < text.size() && is_digit(text[at + n])) ++n;
  return n;
}

// Whether the decimal real in text (no underscores) rounds beyond the
// largest double: the readers' strconv.ParseFloat refuses it then, and the
// text stays a string. The decade of the value settles it but for values
// from 1e308 to 1e309, which strtod rounds as Go does (correctly; qelt sets
// no locale, so the point is '.').
bool real_overflows(std::string_view text) {
  std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  std::int64_t leading = 0;  // the value is 0.ddd times ten to this
  bool seen_digit = false;   // a digit other than a leading zero
  bool after_point = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      after_point = true;
    } else if (!after_point) {
      if (seen_digit || text[i] != '0') ++leading;
      seen_digit = seen_digit || text[i] != '0';
    } else if (!seen_digit) {
      if (text[i] == '0') --leading;
      seen_digit = text[i] != '0';
    }
  }
  if (!seen_digit) return false;  // zero
  std::int64_t exponent = 0;
  if (i < text.size()) {
    ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i < text.size(); ++i) {
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  const std::int64_t decade = leading + exponent;
  if (decade <= 308) return false;
  if (decade >= 310) return true;
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  return std::isinf(value);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, within the doubles.
bool is_decimal_real(std::string_view text) {
  std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::size_t whole = digit_run(text, i);
  i += whole;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = digit_run(text, i + 1);
    if (whole == 0 && fraction == 0) return false;
    i += 1 + fraction;
  } else if (whole == 0) {
    return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = digit_run(text, i);
    if (exponent == 0) return false;
    i += exponent;
  }
  return i == text.size() && !real_overflows(text);
}

// digits+ in the base (2, 8 or 16), its value at most limit.
bool is_unsigned_in(std::string_view digits, int base, std::uint64_t limit) {
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = base::hex_digit_value(c);
    if (digit < 0 || digit >= base) return false;
    const auto d = static_cast<std::uint64_t>(digit);
    const auto b = static_cast<std::uint64_t>(base);
    if (value > (limit - d) / b) return false;
    value = value * b + d;
  }
  return true;
}

constexpr std::uint64_t int64_most = 0x7FFF'FFFF'FFFF'FFFF;

// [-+]?digits+ in base: without a sign up to 2^64-1 (an unsigned integer
// to the readers), with + up to 2^63-1, with - down to -2^63.
bool is_signed_in(std::string_view text, int base) {
  if (text.empty()) return false;
  if (text[0] == '+') return is_unsigned_in(text.substr(1), base, int64_most);
  if (text[0] == '-') {
    return is_unsigned_in(text.substr(1), base, int64_most + 1);
  }
  return is_unsigned_in(text, base, UINT64_MAX);
}

int prefix_base(char c) {
  switch (c) {
    case 'b':
    case 'B':
      return 2;
    case 'o':
    case 'O':
      return 8;
    case 'x':
    case 'X':
      return 16;
    default:
      return 0;
  }
}

// The readers drop every underscore, then try strconv.ParseInt with Go's
// base prefixes (0x, 0X, 0o, 0O, 0b, 0B, a leading 0 for octal), the
// decimal reals, and "0b" or (v3) "0o" before a signed number.
bool is_number(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (!may_be_in_number(c)) return false;
    if (c != '_') kept += c;
  }
  const std::string_view plain = kept;
  const std::size_t sign =
      !plain.empty() && (plain[0] == '+' || plain[0] == '-');
  const std::string_view body = plain.substr(sign);
  if (body.size() >= 3 && body[0] == '0' && prefix_base(body[1]) != 0) {
    const std::string_view digits = body.substr(2);
    const int base = prefix_base(body[1]);
    const std::uint64_t limit =
        sign == 0 ? UINT64_MAX
                  : (plain[0] == '-' ? int64_most + 1 : int64_most);
    if (is_unsigned_in(digits, base, limit)) return true;
  }
  if (is_decimal_real(plain)) return true;
  if (plain.starts_with("0b")) return is_signed_in(plain.substr(2), 2);
  if (plain.starts_with("0o")) return is_signed_in(plain.substr(2), 8);
  return false;
}

// strconv.ParseFloat on a text that starts with '.': digits (at least one)
// and an exponent, underscores only between two digits.
bool is_point_real(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') continue;
    if (i == 0 || i + 1 == text.size() || !is_digit(text[i - 1]) ||
        !is_digit(text[i + 1])) {
      return false;
    }
  }
  std::string plain;
  plain.reserve(text.size());
  for (const char c : text) {
    if (c != '_') plain += c;
  }
  return is_decimal_real(plain);
}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int month, int year) {
  constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30,
                                        31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return days[static_cast<std::size_t>(month - 1)];
}

// Reads from the front, as Go's time.Parse reads its layouts.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}
  [[nodiscard]] bool done() const { return rest_.empty(); }
  [[nodiscard]] char peek() const { return rest_.empty() ? '\0' : rest_[0]; }
  bool take(char c) {
    if (rest_.empty() || rest_[0] != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  /// One or two digits, their value; -1 when none.
  int take_number() {
    const std::size_t n = std::min<std::size_t>(digit_run(rest_, 0), 2);
    if (n == 0) return -1;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + (rest_[i] - '0');
    rest_.remove_prefix(n);
    return value;
  }
  /// An offset field: two digits, or a sign and one digit.
  bool take_offset_field() {
    if (rest_.size() < 2 || !is_digit(rest_[1])) return false;
    if (!is_digit(rest_[0]) && rest_[0] != '+' && rest_[0] != '-') {
      return false;
    }
    rest_.remove_prefix(2);
    return true;
  }
  void take_digits() { rest_.remove_prefix(digit_run(rest_, 0)); }
  void take_spaces() {
    while (peek() == ' ') rest_.remove_prefix(1);
  }

 private:
  std::string_view rest_;
};

// The readers' four time.Parse layouts: "2006-1-2T15:4:5.999999999Z07:00",
// the same with a lower-case t, "2006-1-2 15:4:5.999999999" and "2006-1-2";
// a fraction may start with ',' too, and the date must exist.
bool is_timestamp(std::string_view text) {
  if (text.size() < 8 || digit_run(text, 0) != 4 || text[4] != '-') {
    return false;
  }
  const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 +
                   (text[2] - '0') * 10 + (text[3] - '0');
  Scanner s(text.substr(5));
  const int month = s.take_number();
  if (month < 1 || month > 12 || !s.take('-')) return false;
  const int day = s.take_number();
  if (day < 1 || day > days_in_month(month, year)) return false;
  if (s.done()) return true;
  const bool zoned = s.take('T') || s.take('t');
  if (!zoned) {
    if (s.peek() != ' ') return false;
    s.take_spaces();
  }
  const int hour = s.take_number();
  if (hour < 0 || hour > 23 || !s.take(':')) return false;
  const int minute = s.take_number();
  if (minute < 0 || minute > 59 || !s.take(':')) return false;
  const int second = s.take_number();
  if (second < 0 || second > 59) return false;
  if (s.peek() == '.' || s.peek() == ',') {
    Scanner fraction = s;
    fraction.take(fraction.peek());
    if (is_digit(fraction.peek())) {
      fraction.take_digits();
      s = fraction;
    }
  }
  if (!zoned) return s.done();
  if (s.take('Z')) return s.done();
  if (!s.take('+') && !s.take('-')) return false;
  return s.take_offset_field() && s.take(':') && s.take_offset_field() &&
         s.done();
}

}  // namespace

bool detail::go_yaml_reads_typed_start_as_text(std::string_view text) {
  const char first = text.front();
  if (first == '.' || first == '+' || first == '-') {
    if (is_special_real(text)) return false;
  } else if (!is_digit(first)) {
    return !is_special_word(text);
  }
  if (first == '.') return !is_point_real(text);
  if (is_digit(first) && is_timestamp(text)) return false;
  if (is_digit(first) || first == '+' || first == '-') return !is_number(text);
  return true;
}

}  // namespace qelt::writer
