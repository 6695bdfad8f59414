/*
 * Checks the YAML text that DocumentWriter makes from a tree of nodes, byte for byte. The layout
 * tests build a tree with TreeBuilder, pass its root to written and compare the result with a
 * literal; a document opens with a --- line and ends without a line feed. Two tables cover the
 * quoting of texts and the length at which a scalar key changes form. The last tests turn to the
 * writer's conduct: stopping at a refused piece, filling a budgeted sink, reuse for a second
 * document, and very deep trees.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/budgeted_text.h"
#include "base/text_sink.h"
#include "document/node.h"
#include "unit/writer_tree_builder.h"
#include "writer/document_writer.h"

namespace {

using qelt::base::BudgetedText;
using qelt::base::TextSink;
using qelt::document::Node;
using qelt::testing::bad;
using qelt::testing::boolean;
using qelt::testing::integer;
using qelt::testing::null;
using qelt::testing::real;
using qelt::testing::text;
using qelt::testing::TreeBuilder;
using qelt::testing::written;
using qelt::writer::DocumentWriter;
using qelt::writer::WriteResult;
using namespace std::string_literals;

// Takes the first `allowed` pieces and refuses every later one, counting
// the calls, so a test sees whether the writer stopped at the refusal.
class RefusingSink final : public TextSink {
 public:
  explicit RefusingSink(std::size_t allowed) : allowed_(allowed) {}
  [[nodiscard]] bool append_beyond_room(std::string_view piece) override {
    // Counted before the check, so the refused call is included: after a refusal calls() is
    // allowed_ + 1 if the writer stopped there, and more if it went on.
    ++calls_;
    if (taken_ == allowed_) return false;
    ++taken_;
    text_.append(piece);
    return true;
  }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] std::size_t calls() const { return calls_; }

 private:
  std::size_t allowed_;
  std::size_t taken_ = 0;
  std::size_t calls_ = 0;
  std::string text_;
};

// The spelling alone shows the kind: the text 80 is quoted because it would read back as an
// integer, the real keeps its written form 0.50 rather than becoming 0.5, and null is a tilde.
TEST(document_writer, flat_mapping_spells_every_scalar_kind) {
  TreeBuilder tree;
  const Node root = tree.map({{text("name"), text("web")},
                              {text("replicas"), integer(3)},
                              {text("enabled"), boolean(true)},
                              {text("ratio"), real("0.50")},
                              {text("owner"), null()},
                              {text("port"), text("80")}});
  EXPECT_EQ(written(root),
            "---\n"
            "name: web\n"
            "replicas: 3\n"
            "enabled: true\n"
            "ratio: 0.50\n"
            "owner: ~\n"
            "port: \"80\"");
}

// A collection with entries moves to the next lines, two spaces deeper than its key, sequences as
// well as mappings. An empty one stays on the key's line as [] or {}, since a key with nothing
// after it would read as null.
TEST(document_writer, nested_collections_go_under_their_key) {
  TreeBuilder tree;
  const Node metadata =
      tree.map({{text("name"), text("web")},
                {text("labels"), tree.map({{text("app"), text("web")}})}});
  const Node root =
      tree.map({{text("metadata"), metadata},
                {text("ports"), tree.seq({integer(80), integer(443)})},
                {text("tags"), tree.seq({})},
                {text("extra"), tree.map({})}});
  EXPECT_EQ(written(root),
            "---\n"
            "metadata:\n"
            "  name: web\n"
            "  labels:\n"
            "    app: web\n"
            "ports:\n"
            "  - 80\n"
            "  - 443\n"
            "tags: []\n"
            "extra: {}");
}

// A collection that is an item starts on the line of its dash, and its later entries line up with
// the first: the dash of an item stands in column 2, so name and ports stand in column 4. The text
// y is quoted because YAML 1.1 readers take it for a boolean.
TEST(document_writer, collections_in_sequences_start_after_the_dash) {
  TreeBuilder tree;
  const Node items =
      tree.seq({tree.map({{text("name"), text("a")},
                          {text("ports"), tree.seq({integer(1), integer(2)})}}),
                tree.map({{text("name"), text("b")}})});
  const Node matrix =
      tree.seq({tree.seq({text("x"), text("y")}), tree.map({}), text("z")});
  const Node root =
      tree.map({{text("items"), items}, {text("matrix"), matrix}});
  EXPECT_EQ(written(root),
            "---\n"
            "items:\n"
            "  - name: a\n"
            "    ports:\n"
            "      - 1\n"
            "      - 2\n"
            "  - name: b\n"
            "matrix:\n"
            "  - - x\n"
            "    - \"y\"\n"
            "  - {}\n"
            "  - z");
}

// With no key above it, the outer sequence gets no indent. Its entries name and tags stand in
// column 2, behind the dash, and the dash of x in column 4, two past its key.
TEST(document_writer, top_sequence_starts_in_column_zero) {
  TreeBuilder tree;
  const Node root = tree.seq({tree.map({{text("name"), text("a")},
                                        {text("tags"), tree.seq({text("x")})}}),
                              tree.map({{text("name"), text("b")}})});
  EXPECT_EQ(written(root),
            "---\n"
            "- name: a\n"
            "  tags:\n"
            "    - x\n"
            "- name: b");
}

// A key that is a collection is written after a question mark, and its value after a colon on a
// new line. A collection value then starts right behind that colon instead of on the next line.
// The form is chosen entry by entry, so plain in the same mapping keeps the short form.
TEST(document_writer, collection_keys_take_the_explicit_form) {
  TreeBuilder tree;
  const Node root = tree.map(
      {{tree.seq({text("a"), text("b")}), text("v")},
       {tree.map({{text("k"), integer(1)}}), tree.seq({text("p"), text("q")})},
       {text("plain"), tree.map({})}});
  EXPECT_EQ(written(root),
            "---\n"
            "? - a\n"
            "  - b\n"
            ": v\n"
            "? k: 1\n"
            ": - p\n"
            "  - q\n"
            "plain: {}");
}

// Both marks take the indent of the mapping they belong to, here two spaces. An empty collection
// as a key takes the explicit form too, although [] is short, so for collections the kind decides
// and not the length.
TEST(document_writer, explicit_entries_indent_with_their_mapping) {
  TreeBuilder tree;
  const Node inner =
      tree.map({{tree.seq({text("a")}), tree.map({{text("k"), text("v")}})},
                {tree.seq({}), text("w")},
                {tree.map({}), tree.seq({})}});
  const Node root = tree.map({{text("outer"), inner}});
  EXPECT_EQ(written(root),
            "---\n"
            "outer:\n"
            "  ? - a\n"
            "  : k: v\n"
            "  ? []\n"
            "  : w\n"
            "  ? {}\n"
            "  : []");
}

// Keys are quoted by the same rules as values: the key 1 is a text and gets quotes, while its
// value is an integer and gets none. Escaping the line feed keeps a text of two lines on one line
// of output.
TEST(document_writer, quoted_texts_among_plain_ones) {
  TreeBuilder tree;
  const Node root = tree.map({{text("msg"), text("say \"hi\"\tnow")},
                              {text("path"), text("a: b")},
                              {text("empty"), text("")},
                              {text("lines"), text("one\ntwo")},
                              {text("1"), integer(1)},
                              {text("dash"), text("-x")},
                              {text("ver"), text("1.5")},
                              {text("word"), text("No")},
                              {text("tilde"), text("~")},
                              {text("hex"), text("0x1F")},
                              {text("dot"), text(".config")}});
  EXPECT_EQ(written(root),
            "---\n"
            "msg: \"say \\\"hi\\\"\\tnow\"\n"
            "path: \"a: b\"\n"
            "empty: \"\"\n"
            "lines: \"one\\ntwo\"\n"
            "\"1\": 1\n"
            "dash: \"-x\"\n"
            "ver: \"1.5\"\n"
            "word: \"No\"\n"
            "tilde: \"~\"\n"
            "hex: \"0x1F\"\n"
            "dot: \".config\"");
}

// A scalar or an empty collection at the top goes on the line after ---, without indent. A bad
// node is written as null, so it still gives a document. Reals such as .5 and NaN stay bare here,
// while texts spelled the same are quoted in the quoting table.
TEST(document_writer, any_kind_stands_at_the_top) {
  TreeBuilder tree;
  // The lowest 64-bit integer is written as a subtraction because 9223372036854775808 does not fit
  // a signed 64-bit literal. For the same reason a writer that simply negated it would overflow.
  const struct {
    Node root;
    std::string_view expected;
  } cases[] = {
      {tree.map({}), "---\n{}"},
      {tree.seq({}), "---\n[]"},
      {null(), "---\n~"},
      {bad(), "---\n~"},
      {text("hello world"), "---\nhello world"},
      {text("yes"), "---\n\"yes\""},
      {integer(-9223372036854775807 - 1), "---\n-9223372036854775808"},
      {integer(9223372036854775807), "---\n9223372036854775807"},
      {integer(0), "---\n0"},
      {integer(-7), "---\n-7"},
      {boolean(false), "---\nfalse"},
      {real(".5"), "---\n.5"},
      {real("1E+05"), "---\n1E+05"},
      {real("-.INF"), "---\n-.INF"},
      {real("NaN"), "---\nNaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(written(c.root), c.expected);
  }
}

// The integer 1 and the text 1 are two keys of one mapping, and only the quotes keep them apart in
// the output. The empty text needs quotes as well, since nothing before the colon would read as a
// null key.
TEST(document_writer, scalar_keys_are_written_by_their_kind) {
  TreeBuilder tree;
  const Node root = tree.map({{integer(1), text("x")},
                              {boolean(true), text("x")},
                              {null(), text("x")},
                              {real("1.5"), text("x")},
                              {text("1"), text("x")},
                              {text(""), text("x")},
                              {text("k"), bad()}});
  EXPECT_EQ(written(root),
            "---\n"
            "1: x\n"
            "true: x\n"
            "~: x\n"
            "1.5: x\n"
            "\"1\": x\n"
            "\"\": x\n"
            "k: ~");
}

// Each text as the whole document, and how the writer spells it.
TEST(document_writer, quoting_table) {
  // One reader that would take the plain form for something else is enough for quotes, so a row
  // may be quoted for YAML 1.1 or Go alone. Words match by whole spellings: yes, Yes and YES are
  // quoted, yES is not. A date counts by its shape, so 2001-02-29 is quoted though that day does
  // not exist, while 20011-12-14 stays plain.
  const std::string digits_400(400, '3');
  // Past the loader's digit bound a real is a text to qelt, and to YAML 1.1
  // readers (an exponent without its sign), but still a real to Go's.
  const std::string quoted_bound = "1." + std::string(177, '0') + "1e0";
  const std::string past_bound = "1." + std::string(178, '0') + "1e0";
  const std::string yaml11_real = "1." + std::string(178, '0') + "1";
  // Past 64 bits an octal is a text to qelt and to YAML 1.1 and Go's
  // readers, but a number to YAML 1.2 core readers.
  const std::string octal_40 = "0o" + std::string(40, '7');
  // The texts are std::string because some are put together at run time and one has a zero byte
  // inside: its s suffix keeps the length of 3, where a bare literal would end after the a.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      // Space only at the ends.
      {" a", "\" a\""},
      {"a ", "\"a \""},
      {"a b", "a b"},
      {"a\tb", "\"a\\tb\""},
      // Indicators count first only.
      {"-x", "\"-x\""},
      {"*x", "\"*x\""},
      {"?x", "\"?x\""},
      {"|x", "\"|x\""},
      {"!x", "\"!x\""},
      {"%x", "\"%x\""},
      {"&x", "\"&x\""},
      {"<x", "\"<x\""},
      {"=x", "\"=x\""},
      {">x", "\">x\""},
      {"@x", "\"@x\""},
      {"-", "\"-\""},
      {"---", "\"---\""},
      {"x-", "x-"},
      {"a*b", "a*b"},
      {"a?b", "a?b"},
      {"a|b", "a|b"},
      {"a@b", "a@b"},
      // Bytes that count anywhere.
      {"a\"b", "\"a\\\"b\""},
      {"a#b", "\"a#b\""},
      {"a'b", "\"a'b\""},
      {"a,b", "\"a,b\""},
      {"a:b", "\"a:b\""},
      {"a[b", "\"a[b\""},
      {"a\\b", "\"a\\\\b\""},
      {"a]b", "\"a]b\""},
      {"a`b", "\"a`b\""},
      {"a{b", "\"a{b\""},
      {"a}b", "\"a}b\""},
      {"a\nb", "\"a\\nb\""},
      {"a\rb", "\"a\\rb\""},
      // Words other readers take for booleans and nulls.
      {"yes", "\"yes\""},
      {"Yes", "\"Yes\""},
      {"YES", "\"YES\""},
      {"no", "\"no\""},
      {"NO", "\"NO\""},
      {"True", "\"True\""},
      {"TRUE", "\"TRUE\""},
      {"true", "\"true\""},
      {"False", "\"False\""},
      {"false", "\"false\""},
      {"on", "\"on\""},
      {"On", "\"On\""},
      {"OFF", "\"OFF\""},
      {"null", "\"null\""},
      {"Null", "\"Null\""},
      {"NULL", "\"NULL\""},
      {"~", "\"~\""},
      {"yES", "yES"},
      {"tRUE", "tRUE"},
      {"nULL", "nULL"},
      {"~x", "~x"},
      {"Nil", "Nil"},
      // Leading point and hexadecimal prefix.
      {".config", "\".config\""},
      {".5", "\".5\""},
      {".", "\".\""},
      {"0x", "\"0x\""},
      {"0xZZ", "\"0xZZ\""},
      // Number texts.
      {"123", "\"123\""},
      {"007", "\"007\""},
      {"+5", "\"+5\""},
      {"-5", "\"-5\""},
      {"1.5", "\"1.5\""},
      {"1.", "\"1.\""},
      {"1e3", "\"1e3\""},
      {"1E+05", "\"1E+05\""},
      {"inf", "\"inf\""},
      {"NaN", "\"NaN\""},
      {"+inf", "\"+inf\""},
      {digits_400, "\"" + digits_400 + "\""},
      {"9223372036854775808", "\"9223372036854775808\""},
      {quoted_bound, "\"" + quoted_bound + "\""},
      {past_bound, "\"" + past_bound + "\""},
      {yaml11_real, "\"" + yaml11_real + "\""},
      {"1e", "1e"},
      {"1.2.3", "1.2.3"},
      {"Inf", "Inf"},
      {"nan", "nan"},
      {"infinity", "infinity"},
      {"+", "+"},
      {"0o", "0o"},
      {"0o9", "0o9"},
      // Plain forms that the loader would type as numbers.
      {"0o17", "\"0o17\""},
      {"0o-5", "\"0o-5\""},
      {"++5", "\"++5\""},
      {"+-5", "\"+-5\""},
      {"+.inf", "\"+.inf\""},
      {"+.Inf", "\"+.Inf\""},
      {"+.INF", "\"+.INF\""},
      {"+.nan", "+.nan"},
      // What YAML 1.2 core readers read as numbers of any size.
      {"0o2000000000000000000000", "\"0o2000000000000000000000\""},
      {octal_40, "\"" + octal_40 + "\""},
      {"0o17a", "0o17a"},
      // What YAML 1.1 readers (kubectl's, kustomize's, PyYAML's) read as
      // something else: short booleans, numbers with "_", binary, signed
      // hexadecimal, base 60, dates and timestamps.
      {"y", "\"y\""},
      {"Y", "\"Y\""},
      {"n", "\"n\""},
      {"N", "\"N\""},
      {"1_000", "\"1_000\""},
      {"2001_12_14", "\"2001_12_14\""},
      {"1_0.5", "\"1_0.5\""},
      {"1_", "\"1_\""},
      {"+1_0", "\"+1_0\""},
      {"1.5_", "\"1.5_\""},
      {"1._5e+3", "\"1._5e+3\""},
      {"0_", "\"0_\""},
      {"07_7", "\"07_7\""},
      {"0b101", "\"0b101\""},
      {"0b_", "\"0b_\""},
      {"+0b1", "\"+0b1\""},
      {"+0x1F", "\"+0x1F\""},
      {"1:20", "\"1:20\""},
      {"190:20:30.15", "\"190:20:30.15\""},
      {"2001-12-14", "\"2001-12-14\""},
      {"2001-12-14t21:59:43.10-05:00", "\"2001-12-14t21:59:43.10-05:00\""},
      {"2001-12-14 21:59:43.10 -5", "\"2001-12-14 21:59:43.10 -5\""},
      {"<<", "\"<<\""},
      {"=", "\"=\""},
      // What Go's readers (kubectl's go-yaml v2, kustomize's v3) read as
      // something else: underscores dropped anywhere, Go's base prefixes,
      // reals without a point or after one, short date fields.
      {"0X1F", "\"0X1F\""},
      {"0B101", "\"0B101\""},
      {"0O17", "\"0O17\""},
      {"+_1", "\"+_1\""},
      {"0x_1", "\"0x_1\""},
      {"1__2", "\"1__2\""},
      {"1_0e5", "\"1_0e5\""},
      {"1.5e3_", "\"1.5e3_\""},
      {"+.5_", "\"+.5_\""},
      {"0b-1", "\"0b-1\""},
      {"5.", "\"5.\""},
      {".5", "\".5\""},
      {"1e5", "\"1e5\""},
      {"2001-1-2", "\"2001-1-2\""},
      {"2001-12-14 1:2:3", "\"2001-12-14 1:2:3\""},
      {"2001-12-14 21:59:43,5", "\"2001-12-14 21:59:43,5\""},
      {"~", "\"~\""},
      {"Null", "\"Null\""},
      {"NULL", "\"NULL\""},
      {".Inf", "\".Inf\""},
      {".NaN", "\".NaN\""},
      {"on", "\"on\""},
      {"Off", "\"Off\""},
      // Near them, plain to every reader.
      {"v1", "v1"},
      {"yy", "yy"},
      {"No1", "No1"},
      {"0b", "0b"},
      {"0b2", "0b2"},
      {"+0b", "+0b"},
      {"_1", "_1"},
      {"1_a", "1_a"},
      {"1.0.0", "1.0.0"},
      {"20011-12-14", "20011-12-14"},
      {"2001-12-14x", "2001-12-14x"},
      {"2001-12", "2001-12"},
      {"0B-1", "0B-1"},
      {"2001-02-29", "\"2001-02-29\""},
      // Characters outside the printable set, each alone and in company.
      {"\x1b[0m"s, "\"\\u001b[0m\""},
      {"a\x1b"s, "\"a\\u001b\""},
      {"\x07"s, "\"\\u0007\""},
      {"\x08"s, "\"\\b\""},
      {"\x0b"s, "\"\\u000b\""},
      {"\x0c"s, "\"\\f\""},
      {"\x7f"s, "\"\\u007f\""},
      {"a\0b"s, "\"a\\u0000b\""},
      {"\x0e\x1f"s, "\"\\u000e\\u001f\""},
      {"a\u0085b", "\"a\\u0085b\""},
      {"\u0080", "\"\\u0080\""},
      {"\u009f", "\"\\u009f\""},
      {"\ufeffx", "\"\\ufeffx\""},
      {"x\ufffe", "\"x\\ufffe\""},
      {"\uffff", "\"\\uffff\""},
      // Line breaks to YAML 1.1 readers, escaped like NEL.
      {"ls\u2028ps\u2029", "\"ls\\u2028ps\\u2029\""},
      {"\u2029", "\"\\u2029\""},
      {"a\u2028", "\"a\\u2028\""},
      // Printable non-ASCII text stays raw, quoted or not.
      {"é", "é"},
      {"café crème", "café crème"},
      {"\u00a0x", "\u00a0x"},
      {"\u00a0", "\u00a0"},
      {"\ufffd", "\ufffd"},
      {"x\u2027y", "x\u2027y"},
      {"x\u202ay", "x\u202ay"},
      {"\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82"},
      {"é: \u0085", "\"é: \\u0085\""},
      // Escapes after runs of every length, and at the very end.
      {"abcd\tefgh\"ijklm\\nopqrs\x01tuvwxy\u2028z",
       "\"abcd\\tefgh\\\"ijklm\\\\nopqrs\\u0001tuvwxy\\u2028z\""},
      {"a: bcdefgh\n", "\"a: bcdefgh\\n\""},
      {"a: bcdefg\u00e9\u0085", "\"a: bcdefg\u00e9\\u0085\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(written(text(c.text)), "---\n" + c.expected);
  }
}

// YAML limits a key in the short form to 1024 characters, so a longer one must take the explicit
// form. What counts is the key as written, with quotes and escapes, and exactly 1024 still fits.
TEST(document_writer, long_scalar_keys_take_the_explicit_form) {
  const std::string plain_1024(1024, 'k');
  const std::string plain_1025(1025, 'k');
  // Quoted, these are 1024 and 1025 characters long.
  const std::string quoted_1024 = "-" + std::string(1021, 'k');
  const std::string quoted_1025 = "-" + std::string(1022, 'k');
  // Characters count, not bytes.
  std::string accented_1024;
  // Built in a loop because é is two bytes, and the filling constructor of std::string repeats a
  // single char. The result has 2048 bytes but 1024 characters and keeps the short form.
  for (int i = 0; i < 1024; ++i) accented_1024 += "é";
  const std::string accented_1025 = accented_1024 + "é";
  // Above U+FFFF a character is two UTF-16 units, and JavaScript's readers
  // count those: 512 such characters are 1024 units, 513 are 1026.
  std::string faces_512;
  for (int i = 0; i < 512; ++i) faces_512 += "\xF0\x9F\x98\x80";
  const std::string faces_513 = faces_512 + "\xF0\x9F\x98\x80";
  // 512 * 2 + 1 = 1025 units, one too many, although these are only 513 characters.
  const std::string faces_512_and_a = faces_512 + "a";
  // Every byte an escape of six characters: 1022 and 1028 characters.
  const std::string escapes_170(170, '\x01');
  const std::string escapes_171(171, '\x01');
  const std::string real_1025(1025, '7');

  const struct {
    Node key;
    bool explicit_form;
  } cases[] = {
      {text(plain_1024), false},     {text(plain_1025), true},
      {text(quoted_1024), false},    {text(quoted_1025), true},
      {text(accented_1024), false},  {text(accented_1025), true},
      {text(faces_512), false},      {text(faces_513), true},
      {text(escapes_170), false},    {text(escapes_171), true},
      {text(faces_512_and_a), true}, {real(real_1025), true},
  };
  TreeBuilder tree;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.text().size());
    // Writing the key alone gives its spelling, quoted or not, and cutting the 4 bytes of the ---
    // line leaves just the key. The rows then need to state only which form is expected.
    qelt::base::OutputBuffer key_only;
    DocumentWriter key_writer(key_only);
    ASSERT_EQ(key_writer.write_document(c.key), WriteResult::ok);
    const std::string key_form = key_only.text().substr(4);
    // A sequence as the value makes the two forms differ after the colon too: explicit, it starts
    // on the same line; short, on the next line with two spaces.
    const Node root = tree.map({{c.key, tree.seq({integer(1)})}});
    const std::string expected = c.explicit_form
                                     ? "---\n? " + key_form + "\n: - 1"
                                     : "---\n" + key_form + ":\n  - 1";
    EXPECT_EQ(written(root), expected);
  }
}

TEST(document_writer, refused_piece_ends_the_write_there) {
  TreeBuilder tree;
  const Node root = tree.map(
      {{tree.seq({text("a"), tree.map({})}), text("say \"hi\"\tnow")},
       {text("items"),
        tree.seq({tree.map({{text("n"), integer(-1)}}), tree.seq({})})},
       {text("deep"), tree.map({{text("x"), tree.seq({real("1.0")})}})}});
  const std::string full = written(root);

  // The largest std::size_t serves as no limit in practice. This run shows that the sink gets the
  // same text and counts its pieces, which sets the range of the loop below.
  RefusingSink counting(static_cast<std::size_t>(-1));
  ASSERT_EQ(DocumentWriter(counting).write_document(root), WriteResult::ok);
  ASSERT_EQ(counting.text(), full);
  const std::size_t pieces = counting.calls();

  // Each pass refuses one piece later than the pass before, from the first piece to the last. This
  // needs the writer to cut its output into the same pieces on each run.
  for (std::size_t allowed = 0; allowed < pieces; ++allowed) {
    SCOPED_TRACE(allowed);
    RefusingSink sink(allowed);
    EXPECT_EQ(DocumentWriter(sink).write_document(root), WriteResult::refused);
    EXPECT_EQ(sink.calls(), allowed + 1);  // nothing tried after the refusal
    EXPECT_EQ(full.compare(0, sink.text().size(), sink.text()), 0);
  }
}

// Through a budgeted sink, which takes most pieces in place, the text is
// the same, and a budget short of it by any count of bytes refuses the
// document with only a start of it held.
TEST(document_writer, a_budgeted_sink_takes_the_same_text_or_refuses_it) {
  TreeBuilder tree;
  const std::string long_text(3000, 'x');
  Node deep = tree.map({{text("leaf"), integer(-1234567890123)},
                        {text("say"), text("a: \"b\"\tc\u2028")},
                        {text("long"), text(long_text)}});
  // An even i gives the plain key k, an odd one the quoted yes. The second entry of each level
  // comes after the deep one, so the writer must find its way back to each indent.
  for (int i = 0; i < 30; ++i) {  // past the indent of one padded piece
    deep = tree.map({{text(i % 2 == 0 ? "k" : "yes"), deep},
                     {integer(i), tree.seq({real("1.5"), null()})}});
  }
  const Node root = tree.seq({deep, tree.map({}), boolean(false)});
  const std::string full = written(root);
  ASSERT_GT(full.size(), 4096u);  // more than the first block
  // Goes from 0 to one byte past the full size, so the budget runs out at every byte of the text
  // once; an exact fit and a byte to spare must both succeed.
  for (std::size_t budget = 0; budget <= full.size() + 1; ++budget) {
    BudgetedText sink(budget);
    const WriteResult result = DocumentWriter(sink).write_document(root);
    EXPECT_EQ(result == WriteResult::ok, budget >= full.size()) << budget;
    std::string held;
    for (const std::string& block : std::move(sink).take_blocks()) {
      held += block;
    }
    if (result == WriteResult::ok) {
      EXPECT_EQ(held, full);
    } else {
      ASSERT_LT(held.size(), full.size()) << budget;
      EXPECT_EQ(full.compare(0, held.size(), held), 0) << budget;
    }
  }
}

// One writer is used twice on one buffer, so an indent or an open collection left over from the
// first document would show in the second. No line feed ends a document, which is why the second
// --- follows the 1 directly.
TEST(document_writer, every_document_starts_at_the_top_level) {
  TreeBuilder tree;
  const Node root = tree.map({{text("a"), tree.seq({tree.seq({integer(1)})})}});
  qelt::base::OutputBuffer buffer;
  DocumentWriter writer(buffer);
  ASSERT_EQ(writer.write_document(root), WriteResult::ok);
  ASSERT_EQ(writer.write_document(root), WriteResult::ok);
  EXPECT_EQ(buffer.text(), "---\na:\n  - - 1---\na:\n  - - 1");
}

// A writer that called itself for each level could exhaust the call stack at 100000 levels, so the
// nesting has to be tracked without recursion.
TEST(document_writer, deep_nesting_needs_no_call_stack) {
  TreeBuilder tree;
  constexpr std::size_t sequence_depth = 100000;
  Node sequences = integer(1);
  for (std::size_t i = 0; i < sequence_depth; ++i)
    sequences = tree.seq({sequences});
  std::string expected = "---\n";
  // Each sequence starts right behind the dash of its parent, so the whole nest is one line:
  // 100000 dashes with a space each, then the 1.
  for (std::size_t i = 0; i < sequence_depth; ++i) expected += "- ";
  EXPECT_EQ(written(sequences), expected + "1");

  // Mappings under keys indent one level each, so the text grows with the
  // square of the depth.
  constexpr std::size_t mapping_depth = 2000;
  // At 2000 levels the indents alone come to 2 + 4 + ... + 3998 = 3998000 spaces; at 100000 levels
  // they would be about ten thousand million, hence the smaller depth.
  Node mappings = integer(1);
  for (std::size_t i = 0; i < mapping_depth; ++i) {
    mappings = tree.map({{text("a"), mappings}});
  }
  // The outermost key has no indent, so the loop starts at 1 and puts key i behind 2 * i spaces.
  // The innermost value follows its key on the same line.
  expected = "---\na:";
  for (std::size_t i = 1; i < mapping_depth; ++i) {
    expected += "\n" + std::string(2 * i, ' ') + "a:";
  }
  EXPECT_EQ(written(mappings), expected + " 1");
}

}  // namespace
