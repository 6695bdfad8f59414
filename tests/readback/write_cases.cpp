// Prints, one JSON object a line, what the read-back checks read with YAML
// 1.1 and 1.2 readers (pyyaml_read_back.py, go_read_back.go,
// js_read_back.cjs): qelt's written text of every document of the round trip
// trees (the valid yaml-test-suite cases, the fuzz corpora, the seeded
// random trees) and of a table of number-like and word-like texts, each
// with the tree it stands for; and the YAML 1.1 type that the writer's
// quoting test gives each of those texts and of their near variants.
// Usage: qelt_readback_cases SUITE_DIRECTORY CORPUS_DIRECTORY
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "document/loader.h"
#include "document/node.h"
#include "support/read_file.h"
#include "unit/writer_roundtrip_check.h"
#include "unit/writer_roundtrip_trees.h"
#include "unit/writer_tree_builder.h"
#include "writer/go_yaml_types.h"
#include "writer/yaml11_types.h"

namespace {

using qelt::document::Node;
using qelt::document::NodeKind;
using qelt::writer::Yaml11Type;

// Texts that a YAML 1.1 reader may read as something else, and their
// neighbours that it reads as texts.
constexpr std::string_view table_texts[] = {
    // Words.
    "yes", "Yes", "YES", "no", "No", "NO", "y", "Y", "n", "N", "true", "True",
    "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF",
    "null", "Null", "NULL", "~", "Nil", "nil", "none", "None", "yEs", "oN",
    "ok", "web", "nginx", "v1", "v1beta1", "latest", "<<", "=", "-", "---",
    "...", ".", "yy", "No1",
    // Numbers.
    "0", "00", "007", "08", "0_", "07_7", "0o17", "0O17", "0b101", "0b_",
    "0B101", "+0b1", "0b", "0b2", "0x1F", "0X1F", "+0x1F", "-0x1F", "0x_",
    "1_000", "1__0", "1_", "_1", "+_1", "+1_0", "1_a", "123", "-5", "+5", "1.5",
    "1.", "1_0.5", "1.5_", "1._5e+3", ".5", ".5_5", "+.5", "1e3", "1E+05",
    "1.5e-3", "1.5e3", "1.5e3_", "1.0.0", "1.2.3", "3.14159", "inf", "Inf",
    ".inf", "-.inf", "+.INF", ".nan", "NaN", ".NaN", "+.nan", "1:20",
    "190:20:30", "190:20:30.15", "0:20", "1:60", "12:30", "8080:80",
    // Dates and times.
    "2001-12-14", "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10 -5",
    "2001-12-14T21:59:43Z", "2001-12-14 21:59:43.10", "2001-1-2", "2001-12-1",
    "2001-12", "20011-12-14", "2001-12-14x", "12-14", "2001_12_14",
    // Go's readers' own forms: underscores dropped anywhere, Go's base
    // prefixes, 64-bit limits, reals beyond the doubles, short date fields.
    "0o_17", "0x_1", "0_x1", "1__2", "-_1", "1_0e5", "1e_5", "0b-1", "0b+1",
    "0B-1", "0o-7", "0o+7", "0O+7", "0x", "0X", "+", "-0b101", "5.", "1e5",
    "+1e5", "-1e+5", "+.5", "-.5e-3", "1e400", "-1e400", ".1e400", "0e400",
    "1e-400", "1.8e308", "1.7976931348623157e308", "1.7976931348623158e308",
    "1.7976931348623159e308", "0.00017976931348623159e312",
    "17976931348623159e292", "0xFFFFFFFFFFFFFFFF", "0x10000000000000000",
    "+0x8000000000000000", "-0x8000000000000000", "-0x8000000000000001",
    "18446744073709551616",
    "0b1111111111111111111111111111111111111111111111111111111111111111",
    "0b11111111111111111111111111111111111111111111111111111111111111111",
    ".5e1_0", ".5e_1", "._5", ".5_", ".e5", "2001-13-1", "2001-02-29",
    "2000-02-29", "2001-12-14 1:2:3", "2001-12-14  21:59:43",
    "2001-12-14 21:59:43,5", "2001-12-14T21:59:43+05:00",
    "2001-12-14T21:59:43+5", "2001-12-14T21:59:43-+5:+0",
    "2001-12-14T24:00:00Z", "2001-12-14T1:2:3.Z", "2001-12-14T1:2:3.5Z",
    "2001-12-14t1:2:3z",
    // Quantities.
    "2Gi", "500m", "1e3m", "0.5", "100Mi", "1k",
    // Line breaks to YAML 1.1 readers.
    "ls\u2028ps", "a\u2029", "\u2028", "\u0085"};

// Bytes for the near variants of the table's texts.
constexpr std::string_view variant_bytes = "0123456789_.,:-+eExXbBoO TtZyYnN";

// text as a JSON string; the texts are UTF-8, so only the quote, the
// backslash and the C0 controls need escapes.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The tree's nodes in prefix order as JSON tokens: ["map",n] before its n
// keys and values, ["seq",n] before its elements, then one per scalar.
std::string tree_tokens(const Node& root) {
  std::string out = "[";
  std::vector<const Node*> stack = {&root};
  while (!stack.empty()) {
    const Node& node = *stack.back();
    stack.pop_back();
    if (out.size() > 1) out += ',';
    switch (node.kind()) {
      case NodeKind::sequence:
        out += "[\"seq\"," + std::to_string(node.elements().size()) + "]";
        for (auto it = node.elements().rbegin(); it != node.elements().rend();
             ++it) {
          stack.push_back(&*it);
        }
        break;
      case NodeKind::mapping:
        out += "[\"map\"," + std::to_string(node.entries().size()) + "]";
        for (auto it = node.entries().rbegin(); it != node.entries().rend();
             ++it) {
          stack.push_back(&it->value);
          stack.push_back(&it->key);
        }
        break;
      case NodeKind::text:
        out += "[\"text\"," + json_string(node.text()) + "]";
        break;
      case NodeKind::real:
        out += "[\"real\"," + json_string(node.real_text()) + "]";
        break;
      case NodeKind::integer:
        out += "[\"int\"," + std::to_string(node.integer()) + "]";
        break;
      case NodeKind::boolean:
        out += node.boolean() ? "[\"bool\",true]" : "[\"bool\",false]";
        break;
      default:
        out += "[\"null\"]";  // null, and the bad value written "~"
        break;
    }
  }
  return out + "]";
}

// The nesting depth of root, walked without recursion.
std::size_t depth_of(const Node& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Node*, std::size_t>> stack = {{&root, 1}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (const Node& element : node->elements()) {
      stack.emplace_back(&element, depth + 1);
    }
    for (const auto& entry : node->entries()) {
      stack.emplace_back(&entry.key, depth + 1);
      stack.emplace_back(&entry.value, depth + 1);
    }
  }
  return deepest;
}

// PyYAML builds a tree by recursion, and a deep one is beyond its stack; a
// huge one only makes the check slow. Such documents are left out.
constexpr std::size_t deepest_document = 100;
constexpr std::size_t largest_text = 1 << 20;

std::size_t printed_documents = 0;
std::size_t left_out_documents = 0;

void print_case(const std::string& name, const Node& root) {
  if (depth_of(root) > deepest_document) {
    ++left_out_documents;
    return;
  }
  const std::string text = qelt::testing::write_text(root);
  if (text.size() > largest_text) {
    ++left_out_documents;
    return;
  }
  const std::string line = "{\"case\":" + json_string(name) +
                           ",\"yaml\":" + json_string(text) +
                           ",\"tree\":" + tree_tokens(root) + "}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  ++printed_documents;
}

std::string_view type_name(Yaml11Type type) {
  switch (type) {
    case Yaml11Type::text:
      return "text";
    case Yaml11Type::boolean:
      return "boolean";
    case Yaml11Type::integer:
      return "integer";
    case Yaml11Type::real:
      return "real";
    case Yaml11Type::null:
      return "null";
    case Yaml11Type::timestamp:
      return "timestamp";
    case Yaml11Type::merge:
      return "merge";
    case Yaml11Type::value:
      return "value";
  }
  return "?";
}

void print_type(std::string_view text) {
  const std::string line =
      "{\"type_of\":" + json_string(text) + ",\"type\":\"" +
      std::string(type_name(qelt::writer::yaml11_plain_type(text))) +
      "\",\"go_text\":" +
      (qelt::writer::go_yaml_reads_as_text(text) ? "true" : "false") + "}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Every document of every file that loads, named by its path.
void print_loaded_files(const std::vector<std::filesystem::path>& files) {
  for (const auto& path : files) {
    const auto bytes = qelt::testing::read_file(path);
    if (!bytes || !qelt::base::is_valid_utf8(*bytes)) continue;
    const qelt::document::LoadResult result =
        qelt::document::load_documents(*bytes);
    if (!result.ok()) continue;
    for (std::size_t i = 0; i < result.documents().size(); ++i) {
      print_case(path.string() + " document " + std::to_string(i),
                 result.documents()[i]);
    }
  }
}

std::vector<std::filesystem::path> corpus_files(
    const std::filesystem::path& corpus) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SUITE_DIRECTORY CORPUS_DIRECTORY\n",
                 argv[0]);
    return 2;
  }
  const std::filesystem::path suite(argv[1]);
  const std::filesystem::path corpus(argv[2]);
  if (std::filesystem::is_directory(suite)) {
    print_loaded_files(qelt::testing::valid_suite_inputs(suite));
  } else {
    std::fprintf(stderr, "no yaml-test-suite at %s: its cases left out\n",
                 argv[1]);
  }
  if (std::filesystem::is_directory(corpus)) {
    print_loaded_files(corpus_files(corpus));
  }

  // The round trip test's trees, from the same seed.
  qelt::testing::TreeMaker maker(20240611);
  for (int i = 0; i < 3000; ++i) {
    print_case("random tree " + std::to_string(i), maker.node(i % 6));
  }

  // Each table text as a document, as a key and as a value.
  qelt::testing::TreeBuilder tree;
  for (const std::string_view text : table_texts) {
    const Node node = qelt::testing::text(text);
    print_case("table text " + json_string(text), node);
    print_case("table text " + json_string(text) + " in a mapping",
               tree.map({{node, tree.seq({node})}}));
  }

  // Number texts of any size, which YAML 1.2 core readers read as numbers
  // beyond qelt's 64 bits and digit bound.
  const std::string long_numbers[] = {
      "0o2000000000000000000000",         "0o" + std::string(40, '7'),
      "0x" + std::string(40, 'F'),        std::string(400, '3'),
      "-" + std::string(400, '3'),        "0." + std::string(180, '3'),
      "1." + std::string(178, '0') + "1", "1." + std::string(179, '3') + "1e-5",
      "+." + std::string(400, '0') + "1"};
  for (const std::string& number : long_numbers) {
    const Node node = tree.text(number);
    print_case("a number text of " + std::to_string(number.size()) + " bytes",
               tree.map({{node, tree.seq({node})}}));
  }

  // Scalar keys at the implicit key's length limit, written 1024 and 1025
  // characters long: plain, quoted, and of two-byte characters; and of
  // characters above U+FFFF, two UTF-16 units each to JavaScript's readers,
  // 512 and 513 of them.
  std::string accented_1024;
  for (int i = 0; i < 1024; ++i) accented_1024 += "\u00e9";
  std::string faces_512;
  for (int i = 0; i < 512; ++i) faces_512 += "\U0001F600";
  const std::string long_keys[] = {std::string(1024, 'k'),
                                   std::string(1025, 'k'),
                                   "-" + std::string(1021, 'k'),
                                   "-" + std::string(1022, 'k'),
                                   accented_1024,
                                   accented_1024 + "\u00e9",
                                   faces_512,
                                   faces_512 + "\U0001F600",
                                   faces_512 + faces_512};
  for (const std::string& key : long_keys) {
    print_case(
        "a key of " + std::to_string(key.size()) + " bytes",
        tree.map({{tree.text(key), tree.seq({qelt::testing::integer(1)})},
                  {qelt::testing::text("next"), qelt::testing::null()}}));
  }

  // The quoting test's YAML 1.1 types, over the table, the round trip's
  // texts, and near variants of the table's ASCII texts: one byte
  // replaced, inserted or removed.
  std::set<std::string> texts(std::begin(table_texts), std::end(table_texts));
  texts.insert(std::begin(qelt::testing::tricky_texts),
               std::end(qelt::testing::tricky_texts));
  qelt::testing::Random random(20261222);
  for (const std::string_view base : table_texts) {
    if (!std::all_of(base.begin(), base.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x80;
        })) {
      continue;
    }
    for (int i = 0; i < 60; ++i) {
      std::string variant(base);
      const char byte = variant_bytes[random.below(variant_bytes.size())];
      const std::size_t at = random.below(variant.size() + 1);
      switch (random.below(3)) {
        case 0:
          if (at < variant.size()) {
            variant[at] = byte;
            break;
          }
          [[fallthrough]];
        case 1:
          variant.insert(at, 1, byte);
          break;
        default:
          if (at < variant.size()) variant.erase(at, 1);
          break;
      }
      texts.insert(variant);
    }
  }
  for (const std::string& text : texts) print_type(text);
  std::fprintf(stderr,
               "%zu documents and %zu texts written, %zu documents too deep "
               "or too large left out\n",
               printed_documents, texts.size(), left_out_documents);
  return 0;
}
