// The writer's one-pass quoting decision against the full rules of every
// reader: both are called on the texts at the edges of what the one pass
// settles alone, and on many generated short texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "writer/document_writer.h"

namespace {

using qelt::writer::DocumentWriter;
using namespace std::string_literals;

void expect_same_decision(const std::string& text) {
  SCOPED_TRACE(text);
  EXPECT_EQ(DocumentWriter::needs_quotes(text),
            DocumentWriter::needs_quotes_by_rules(text));
}

// Every spelling of word in upper and lower case letters.
std::vector<std::string> case_variants(std::string_view word) {
  std::vector<std::string> variants = {""};
  for (const char c : word) {
    std::vector<std::string> longer;
    for (const std::string& start : variants) {
      longer.push_back(start + c);
      if (c >= 'a' && c <= 'z') {
        longer.push_back(start + static_cast<char>(c - 'a' + 'A'));
      }
    }
    variants = std::move(longer);
  }
  return variants;
}

TEST(quoting_shortcut, reserved_words_in_every_case_and_near_them) {
  const std::string_view words[] = {
      "y",    "n",   "yes", "no",  "true",     "false", "on", "off",
      "null", "nil", "inf", "nan", "infinity", "none",  "~",  "<<"};
  // Each word alone, grown past the longest word, and inside others.
  const std::string_view around[] = {"",  "x", "1", "-", "_",
                                     " ", ".", ":", "+", "é"};
  for (const std::string_view word : words) {
    for (const std::string& variant : case_variants(word)) {
      for (const std::string_view other : around) {
        expect_same_decision(variant + std::string(other));
        expect_same_decision(std::string(other) + variant);
      }
    }
  }
}

TEST(quoting_shortcut, number_date_and_indicator_forms) {
  const std::string cases[] = {
      // Integers of every base and sign, with and without underscores.
      "0", "7", "42", "-0", "+0", "007", "08", "0_7", "1_000", "1__2", "_1",
      "1_", "0b101", "0B101", "0b_", "+0b1", "-0b1", "0b-1", "0o17", "0O17",
      "0o-5", "0o", "0o9", "0x1F", "0X1F", "0x", "0xZZ", "+0x1F", "0x_1",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808",
      "18446744073709551615", "18446744073709551616",
      "0o2000000000000000000000", "++5", "+-5", "+", "-",
      // Reals and the special forms.
      "1.5", "1.", ".5", "5.", ".", "..", "1e3", "1E+05", "1e", "1e-", "1.5e3_",
      "1_0e5", "1_0.5", "1._5e+3", "+.5_", "1.2.3", "1.0.0", "1e309", "1e308",
      "-1e400", ".inf", ".Inf", ".INF", "-.inf", "+.INF", ".nan", ".NaN",
      ".NAN", "+.nan", ".iNf", "inf", "+inf", "-inf", "NaN", "Inf", "nan",
      // Digits before bytes no number or date holds.
      "500m", "256Mi", "25%", "1Mi", "0x%", "0xg", "0b%", "1e%", "0o8",
      "1.13.54847", "1s", "2001-12-14T21:59:43Zz", "1 Mi", "1-a",
      // Base 60 and dates.
      "1:20", "190:20:30.15", "1:60", "0:20", "2001-12-14", "2001-1-2",
      "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10 -5",
      "2001-12-14 1:2:3", "2001-12-14 21:59:43,5", "2001-02-29", "2000-02-29",
      "20011-12-14", "2001-12-14x", "2001-12",
      // Merge key, value and tilde.
      "<<", "<<<", "<", "=", "==", "~", "~x", "x~",
      // Leading indicators, and the same bytes later on.
      "-x", "*x", "?x", "|x", "!x", "%x", "&x", "<x", "=x", ">x", "@x", "`x",
      "x-", "a*b", "a?b", "a|b", "a!b", "a%b", "a&b", "a>b", "a@b", "a=b",
      "--port=9803", "---", "...",
      // Bytes that count anywhere, and the separators they make.
      "a: b", "a:b", "a:", ":a", "a #b", "a#b", "#", "a,b", "a[b", "a]b", "a{b",
      "a}b", "a'b", "a\"b", "a\\b", "a`b",
      // Spaces at the ends only, tabs and line breaks anywhere.
      " a", "a ", "a b", " ", "a\tb", "\ta", "a\nb", "a\rb",
      // Controls, escapes and non-ASCII text.
      "\x1b[0m", "a\x1b", "\x07", "\x7f", "a\0b"s, "a\u0085b", "\u0080",
      "\u009f", "\u00a0", "\u00a0x", "\ufeffx", "x\ufffe", "\uffff",
      "ls\u2028ps", "\u2029", "x\u2027y", "x\u202ay", "é", "café crème",
      "\xf0\x9f\x99\x82", "é: \u0085", "\xc2", "\xe2\x80", "\xef\xbb",
      "n\u00e9", "y\u00e9s", "\u00e9true",
      // The common texts of a real stream.
      "app-000001", "registry.example.com/app-000001:1.13.54847",
      "IfNotPresent", "TCP", "name", "namespace", "nginx", "true-ish",
      "falsely", "onion", "offset", "yes-no", "image", "v1", "apps/v1",
      "/var/run", "_hidden", "x"};
  for (const std::string& text : cases) expect_same_decision(text);
}

TEST(quoting_shortcut, generated_short_texts_agree) {
  // Whole pieces, so that the multi-byte characters stay whole too.
  const std::string_view pieces[] = {"0",
                                     "1",
                                     "5",
                                     "9",
                                     "+",
                                     "-",
                                     ".",
                                     "_",
                                     ":",
                                     "e",
                                     "E",
                                     "x",
                                     "X",
                                     "o",
                                     "O",
                                     "b",
                                     "B",
                                     "a",
                                     "f",
                                     "F",
                                     "n",
                                     "N",
                                     "t",
                                     "T",
                                     "y",
                                     "Y",
                                     "l",
                                     "s",
                                     "u",
                                     "i",
                                     "I",
                                     "r",
                                     "~",
                                     "<",
                                     "=",
                                     " ",
                                     "#",
                                     "\t",
                                     ",",
                                     "'",
                                     "\"",
                                     "Z",
                                     "\xc2\x85",
                                     "\xc2\xa0",
                                     "\xe2\x80\xa8",
                                     "\xe2\x80\xa7",
                                     "\xef\xbb\xbf",
                                     "\xef\xbf\xbd",
                                     "é",
                                     "/",
                                     "@",
                                     "?",
                                     "%"};
  std::mt19937 random(41);
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 400000; ++round) {
    std::string text;
    const std::size_t count = 1 + below(9);
    for (std::size_t i = 0; i < count; ++i) {
      text += pieces[below(std::size(pieces))];
    }
    expect_same_decision(text);
  }
}

}  // namespace
