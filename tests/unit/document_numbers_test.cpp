/*
 * Checks how the characters of an unquoted scalar become an integer, real, boolean, null or text.
 * The parts come first, namely the integer parser, the special real forms and the real-number
 * grammar with its digit bound, and then the typing that applies the rules in order. The last
 * tests run the shortcut typing beside the plain rule-by-rule one, over a list of edge cases and
 * over generated texts, and require the same kind and value from both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "document/numbers.h"

namespace {

using qelt::document::NodeKind;
using qelt::document::parse_integer;
using qelt::document::PlainScalarType;
using qelt::document::type_plain_scalar;
using qelt::document::type_plain_scalar_by_rules;

// An empty value means the parser must refuse the text, whether for bad syntax or for being out of
// range.
struct IntegerCase {
  std::string_view text;
  int radix;
  std::optional<std::int64_t> value;
};

TEST(parse_integer, sign_digits_of_the_radix_and_the_int64_range) {
  constexpr std::int64_t min = INT64_MIN;
  // The range is lopsided: a magnitude of 2^63 fits only with a minus sign, in radix 10 and 16
  // alike. Overflow depends on the value and not the length, so a long run of leading zeros before
  // 42 is fine. One sign at most is taken, and a prefix such as 0x is refused even in radix 16, so
  // the caller has to strip it. In radix 8, "17" is 1 * 8 + 7 = 15.
  constexpr IntegerCase cases[] = {
      {"0", 10, 0},
      {"-0", 10, 0},
      {"+17", 10, 17},
      {"017", 10, 17},
      {"00000000000000000000000000042", 10, 42},
      {"9223372036854775807", 10, INT64_MAX},
      {"9223372036854775808", 10, std::nullopt},
      {"-9223372036854775808", 10, min},
      {"-9223372036854775809", 10, std::nullopt},
      {"99999999999999999999999", 10, std::nullopt},
      {"7fffffffffffffff", 16, INT64_MAX},
      {"8000000000000000", 16, std::nullopt},
      {"-8000000000000000", 16, min},
      {"1F", 16, 31},
      {"1f", 16, 31},
      {"-1F", 16, -31},
      {"17", 8, 15},
      {"8", 8, std::nullopt},
      {"1a", 10, std::nullopt},
      {"", 10, std::nullopt},
      {"+", 10, std::nullopt},
      {"-", 16, std::nullopt},
      {"++5", 10, std::nullopt},
      {"+-5", 10, std::nullopt},
      {"1_000", 10, std::nullopt},
      {" 1", 10, std::nullopt},
      {"1 ", 10, std::nullopt},
      {"1,0", 10, std::nullopt},
      {"0x1F", 16, std::nullopt},
      {"g", 16, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " radix " + std::to_string(c.radix));
    EXPECT_EQ(parse_integer(c.text, c.radix), c.value);
  }
}

TEST(is_special_real, exactly_the_twelve_forms) {
  // Infinity takes an optional sign and three spellings, giving nine forms. The not-a-number forms
  // take no sign and have irregular spellings: ".NAN" and a bare "NaN" belong, while ".NaN" does
  // not.
  for (const std::string_view form :
       {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf",
        "-.INF", ".nan", ".NAN", "NaN"}) {
    SCOPED_TRACE(std::string(form));
    EXPECT_TRUE(qelt::document::is_special_real(form));
  }
  for (const std::string_view other :
       {".NaN", "+.nan", "-.nan", ".Nan", ".iNf", "inf", ".inf ", "", "nan"}) {
    SCOPED_TRACE(std::string(other));
    EXPECT_FALSE(qelt::document::is_special_real(other));
  }
}

std::string digits_after_point(std::size_t count) {
  // The digit is not zero, so all count digits weigh against the digit bound, while the single
  // zero before the point does not.
  return "0." + std::string(count, '3');
}

TEST(is_real_number_text, grammar) {
  struct Case {
    std::string_view text;
    bool real;
  };
  // A plain "1" passes, so integers must be tried before reals when both could match. At least one
  // digit is needed beside the point, which admits "1." and ".5" but not "." or "+.e5", and an
  // exponent needs a digit of its own. Dotted infinities such as "-.inf" fail here because
  // is_special_real covers them.
  constexpr Case cases[] = {
      {"1.", true},     {".5", true},     {"1e5", true},    {"1.E-3", true},
      {"-inf", true},   {"+NaN", true},   {"inf", true},    {"NaN", true},
      {"1e+07", true},  {"-0.0", true},   {"5.", true},     {"1", true},
      {"1e", false},    {"e5", false},    {".", false},     {"1.2.3", false},
      {"0x1p3", false}, {"Inf", false},   {"nan", false},   {"infinity", false},
      {"1_000", false}, {"", false},      {"+", false},     {"++1", false},
      {"+-1", false},   {"1e5.0", false}, {"1e+", false},   {"1 ", false},
      {"-.inf", false}, {"1ee5", false},  {"--inf", false}, {"+.e5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(qelt::document::is_real_number_text(c.text), c.real);
  }
}

TEST(is_real_number_text, digit_bound) {
  struct Case {
    std::string text;
    bool real;
  };
  const Case cases[] = {
      {digits_after_point(179), true},
      {digits_after_point(180), false},
      {std::string(400, '3'), true},
      // Zeros that do not count: trailing in the fraction, leading overall.
      {digits_after_point(179) + "000", true},
      {"000" + digits_after_point(179), true},
      // Leading fraction zeros lower the exponent instead: X + I = -1.
      {"0.0" + std::string(179, '3'), false},
      // An exponent lifts the bound: E rises with X.
      {digits_after_point(180) + "e2", true},
      {digits_after_point(180) + "e-1", false},
      // X + I outside -326..310 is never rejected.
      {"0." + std::string(326, '0') + std::string(200, '3'), false},
      {"0." + std::string(327, '0') + std::string(200, '3'), true},
      // Integer trailing zeros raise the exponent: E = 0 is never rejected.
      {"1" + std::string(300, '0') + ".", true},
      {"1." + std::string(400, '3') + "e309", false},
      {"1." + std::string(400, '3') + "e310", true},
      // More than 17 exponent digits count as a real at once.
      {digits_after_point(180) + "e-000123456789012345678", true},
      {digits_after_point(180) + "e-00012345678901234567", true},
      {digits_after_point(180) + "e-0000000000000000001", false},
  };
  for (const auto& c : cases) {
    // Some of these texts are hundreds of characters long, so the trace shows the first 40 and the
    // size, which is what tells similar cases apart.
    SCOPED_TRACE(c.text.substr(0, 40) + "... size " +
                 std::to_string(c.text.size()));
    EXPECT_EQ(qelt::document::is_real_number_text(c.text), c.real);
  }
}

// The defaults let a row name only its text and kind. The integer and boolean fields are compared
// only when the kind is the matching one.
struct PlainCase {
  std::string_view text;
  NodeKind kind;
  std::int64_t integer = 0;
  bool boolean = false;
};

TEST(type_plain_scalar, each_rule_in_order) {
  // The order shows where two rules could claim a text. "123" is also valid real-number text, so
  // the integer rule has to come first. "++17" loses one plus to rule 3 and the integer parser
  // accepts the other, but "+++17" leaves "++17", which it refuses. A decimal past int64 falls
  // through to real, whereas 0x8000000000000000 matches no real form and ends up as text.
  constexpr PlainCase cases[] = {
      // Rules 1 to 3: prefixes, then the integer syntax with its own sign.
      {"0x1F", NodeKind::integer, 31},
      {"0x-1F", NodeKind::integer, -31},
      {"0x+a", NodeKind::integer, 10},
      {"0x7FFFFFFFFFFFFFFF", NodeKind::integer, INT64_MAX},
      {"0x8000000000000000", NodeKind::text},
      {"0X1F", NodeKind::text},
      {"0x", NodeKind::text},
      {"0xZZ", NodeKind::text},
      {"-0x1F", NodeKind::text},
      {"0o17", NodeKind::integer, 15},
      {"0o+17", NodeKind::integer, 15},
      {"0o9", NodeKind::text},
      {"0O17", NodeKind::text},
      {"+17", NodeKind::integer, 17},
      {"++17", NodeKind::integer, 17},
      {"+-17", NodeKind::integer, -17},
      {"+++17", NodeKind::text},
      // Rules 4 and 5: the exact lower-case words only.
      {"~", NodeKind::null},
      {"null", NodeKind::null},
      {"Null", NodeKind::text},
      {"NULL", NodeKind::text},
      {"None", NodeKind::text},
      {"true", NodeKind::boolean, 0, true},
      {"false", NodeKind::boolean, 0, false},
      {"True", NodeKind::text},
      {"TRUE", NodeKind::text},
      {"yes", NodeKind::text},
      {"no", NodeKind::text},
      {"on", NodeKind::text},
      {"off", NodeKind::text},
      // Rule 6.
      {"123", NodeKind::integer, 123},
      {"017", NodeKind::integer, 17},
      {"-17", NodeKind::integer, -17},
      {"-0", NodeKind::integer, 0},
      {"9223372036854775807", NodeKind::integer, INT64_MAX},
      {"-9223372036854775808", NodeKind::integer, INT64_MIN},
      // Rule 7: beyond int64 a decimal is still a real-number text.
      {"9223372036854775808", NodeKind::real},
      {"-9223372036854775809", NodeKind::real},
      {"+9223372036854775808", NodeKind::real},
      {"1e3", NodeKind::real},
      {"1.0", NodeKind::real},
      {".5", NodeKind::real},
      {"5.", NodeKind::real},
      {"10.", NodeKind::real},
      {"inf", NodeKind::real},
      {"-inf", NodeKind::real},
      {"NaN", NodeKind::real},
      {".inf", NodeKind::real},
      {"-.INF", NodeKind::real},
      {"+.Inf", NodeKind::real},
      {".NAN", NodeKind::real},
      // Rule 8.
      {"nan", NodeKind::text},
      {"Infinity", NodeKind::text},
      {".NaN", NodeKind::text},
      {"+.nan", NodeKind::text},
      {".Nan", NodeKind::text},
      {"1_000", NodeKind::text},
      {"", NodeKind::text},
      {"web", NodeKind::text},
      {"1.2.3", NodeKind::text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto typed = type_plain_scalar(c.text);
    EXPECT_EQ(typed.kind, c.kind);
    // The kind-only function must give the same answer as the full typing, so that callers can use
    // either one.
    EXPECT_EQ(qelt::document::plain_scalar_kind(c.text), c.kind);
    if (c.kind == NodeKind::integer) {
      EXPECT_EQ(typed.integer, c.integer);
    }
    if (c.kind == NodeKind::boolean) {
      EXPECT_EQ(typed.boolean, c.boolean);
    }
  }
}

TEST(type_plain_scalar, digit_bound_decides_real_or_text) {
  // The bound shows through the full typing: one digit more turns a real into text, not into an
  // error. The 400 digits without a point overflow int64 and still become a real.
  EXPECT_EQ(type_plain_scalar(digits_after_point(179)).kind, NodeKind::real);
  EXPECT_EQ(type_plain_scalar(digits_after_point(180)).kind, NodeKind::text);
  EXPECT_EQ(type_plain_scalar(std::string(400, '3')).kind, NodeKind::real);
}

// The typing with its shortcuts must give what the rules give, value
// included, and a text at a glance must be one by the rules.
void expect_same_typing(std::string_view text) {
  // The rule-by-rule result is the reference and the shortcut result is the one under test. Each
  // message carries the text, because callers loop over thousands of inputs without a trace of
  // their own.
  const PlainScalarType fast = type_plain_scalar(text);
  const PlainScalarType ruled = type_plain_scalar_by_rules(text);
  EXPECT_EQ(fast.kind, ruled.kind) << "text \"" << text << '"';
  EXPECT_EQ(qelt::document::plain_scalar_kind(text), ruled.kind)
      << "text \"" << text << '"';
  // Checked in one direction only: the glance may miss a text and leave it to the full typing, but
  // it must never claim something the rules type as another kind.
  if (qelt::document::is_text_at_a_glance(text)) {
    EXPECT_EQ(ruled.kind, NodeKind::text) << "text \"" << text << '"';
  }
  // A kind mismatch has already been reported above, and comparing values of different kinds would
  // only add a misleading second failure.
  if (fast.kind != ruled.kind) return;
  if (ruled.kind == NodeKind::integer) {
    EXPECT_EQ(fast.integer, ruled.integer) << "text \"" << text << '"';
  }
  if (ruled.kind == NodeKind::boolean) {
    EXPECT_EQ(fast.boolean, ruled.boolean) << "text \"" << text << '"';
  }
}

TEST(type_plain_scalar, shortcuts_agree_with_the_rules_at_their_edges) {
  // The integers gather around the length where a shortcut can stop checking for overflow: 18
  // decimal digits always fit in int64, while 19 may or may not, as 1000000000000000000 and
  // 9999999999999999999 show. In octal, 21 sevens are 63 one-bits, exactly INT64_MAX, and the next
  // value is out of range. The words come with versions that are one letter short, one letter long
  // or in another case, to catch a test of only the first byte or the length.
  constexpr std::string_view texts[] = {
      // The first bytes that settle a text at once, and those that do not.
      "app-000001",
      "IfNotPresent",
      "registry.example.com/app:1.2.3",
      "--port=9803",
      "--log-level=info",
      "25%",
      "500m",
      "256Mi",
      "a",
      "Z",
      "_",
      " ",
      "=",
      "ntfiN",
      "e5",
      "E5",
      "x1",
      "o7",
      "a1",
      "F",
      // Integers: prefixes, signs, leading zeros, the int64 bounds.
      "0",
      "7",
      "00",
      "007",
      "0x",
      "0x1F",
      "0xff",
      "0x-1",
      "0x+a",
      "0x+",
      "0x-",
      "0xg",
      "0X1F",
      "0o",
      "0o7",
      "0o17",
      "0o8",
      "0o+7",
      "0o-7",
      "0O7",
      "+",
      "-",
      "++",
      "--",
      "+-",
      "-+",
      "+1",
      "-1",
      "+-1",
      "-+1",
      "++1",
      "+++1",
      "+0x1",
      "-0",
      "+0",
      "01",
      "0001",
      "1_000",
      "1,000",
      "999999999999999999",
      "-999999999999999999",
      "1000000000000000000",
      "9999999999999999999",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "+9223372036854775807",
      "000000000000000000001",
      "00000000000000000000000000000000000042",
      "0x7FFFFFFFFFFFFFFF",
      "0x8000000000000000",
      "0o777777777777777777777",
      "0o1000000000000000000000",
      // Reals: the decimal grammar, exponents and the special forms.
      "1.",
      ".5",
      "-.5",
      "+.5",
      ".",
      "..",
      "-.",
      "+.",
      "1.0",
      "1.2.3",
      "1e3",
      "1E3",
      "1e+3",
      "1e-3",
      "1e",
      "1e+",
      "e3",
      ".e3",
      "1.e3",
      ".5e3",
      "1e3.0",
      "1ee3",
      "0x1p3",
      "10.",
      "-0.0",
      ".inf",
      ".Inf",
      ".INF",
      "+.inf",
      "-.inf",
      "-.Inf",
      "+.INF",
      ".iNf",
      ".nan",
      ".NaN",
      ".NAN",
      "+.nan",
      "-.nan",
      "inf",
      "+inf",
      "-inf",
      "Inf",
      "INF",
      "infinity",
      "NaN",
      "+NaN",
      "-NaN",
      "nan",
      "NAN",
      "Nan",
      "NaNa",
      "in",
      "i",
      // Null and booleans: the exact words and their near misses.
      "~",
      "~~",
      "~ ",
      "-~",
      "null",
      "Null",
      "NULL",
      "nULL",
      "nul",
      "nulls",
      "n",
      "N",
      "None",
      "true",
      "True",
      "TRUE",
      "tRUE",
      "tru",
      "truee",
      "t",
      "false",
      "False",
      "FALSE",
      "fALSE",
      "fals",
      "falsey",
      "f",
      "yes",
      "no",
      "on",
      "off",
      "y",
      "",
  };
  for (const std::string_view text : texts) expect_same_typing(text);
}

TEST(type_plain_scalar, shortcuts_agree_with_the_rules_on_generated_texts) {
  // Every text of one or two bytes of any value, then texts of the bytes
  // the rules look at, exhaustively up to three and at random beyond.
  std::string text;
  // Counts in int because a loop over char could not reach 256. This covers 256 one-byte texts and
  // 65536 two-byte texts, including zero bytes and bytes above 127, which are negative where char
  // is signed and would break a lookup indexed by plain char.
  for (int a = 0; a < 256; ++a) {
    text.assign(1, static_cast<char>(a));
    expect_same_typing(text);
    for (int b = 0; b < 256; ++b) {
      // Assigning from a list of characters keeps a zero byte as content, where a C string would
      // end at it.
      text.assign({static_cast<char>(a), static_cast<char>(b)});
      expect_same_typing(text);
    }
  }
  constexpr std::string_view alphabet =
      "0123456789+-.~_ xXoOeEaAbBfFiInNlLuUtTrRsS%";
  // The alphabet has 43 characters, so this makes 43 * 43 * 43 = 79507 texts. Three bytes are
  // enough for combinations such as a sign, a point and a digit, or a prefix followed by one
  // digit.
  for (const char a : alphabet) {
    for (const char b : alphabet) {
      for (const char c : alphabet) {
        text.assign({a, b, c});
        expect_same_typing(text);
      }
    }
  }
  // The digits come often, so that long numbers and the int64 bounds are
  // reached.
  constexpr std::string_view weighted =
      "0123456789012345678901234567890123456789+-.eExoinNaf~tlu";
  // The seed is fixed, so a failing run can be repeated with the same standard library. The
  // engine's output is set by the standard, but the way the distributions use it may differ
  // between libraries.
  std::mt19937 random(20241226);
  // Up to 24 characters leaves room for the 19 digits of the int64 bounds together with a sign or
  // prefix, and for decimals that overflow.
  std::uniform_int_distribution<std::size_t> length(1, 24);
  // The upper limit of this distribution is inclusive, so it has to be size() - 1 to keep the
  // index inside the alphabet.
  std::uniform_int_distribution<std::size_t> from_alphabet(0,
                                                           alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> from_weighted(0,
                                                           weighted.size() - 1);
  for (int round = 0; round < 200000; ++round) {
    const std::size_t size = length(random);
    // Even rounds draw from the weighted string, where 40 of the 56 characters are digits, and odd
    // rounds from the plain alphabet, where only 10 of 43 are. The first kind yields long numbers
    // and the second yields mixed, mostly non-numeric texts.
    const bool digits_mostly = round % 2 == 0;
    text.clear();
    for (std::size_t i = 0; i < size; ++i) {
      text.push_back(digits_mostly ? weighted[from_weighted(random)]
                                   : alphabet[from_alphabet(random)]);
    }
    expect_same_typing(text);
  }
}

}  // namespace
