// Benchmark peer: the same job as qelt done with libfyaml. Loads standard
// input one document at a time, keeps those whose node at the dot path
// (default metadata.name) is a scalar equal to the search value, and emits
// them in block style.
#include <libfyaml.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Scans the pairs in order and returns the value of the first whose key is a scalar equal to key,
// skipping other keys. A null or non-mapping node gives null, so the result of a failed step can
// be passed straight back in.
fy_node* lookup(fy_node* mapping, std::string_view key) {
  if (mapping == nullptr || !fy_node_is_mapping(mapping)) return nullptr;
  void* iterator = nullptr;
  while (fy_node_pair* pair = fy_node_mapping_iterate(mapping, &iterator)) {
    fy_node* pair_key = fy_node_pair_key(pair);
    if (pair_key == nullptr || !fy_node_is_scalar(pair_key)) continue;
    std::size_t length = 0;
    const char* text = fy_node_get_scalar(pair_key, &length);
    if (text != nullptr && std::string_view(text, length) == key) {
      return fy_node_pair_value(pair);
    }
  }
  return nullptr;
}

// Descends one mapping per path segment: "metadata.name" looks up "metadata" in the root, then
// "name" in what that gave. After a miss, node stays null through the remaining segments and is
// rejected below the loop.
bool matches(fy_document* document, std::string_view path,
             std::string_view value) {
  fy_node* node = fy_document_root(document);
  for (;;) {
    const std::size_t dot = path.find('.');
    node = lookup(node, path.substr(0, dot));
    // Without a dot, substr(0, npos) has taken the whole remainder, so that was the last segment.
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
  if (node == nullptr || !fy_node_is_scalar(node)) return false;
  std::size_t length = 0;
  const char* text = fy_node_get_scalar(node, &length);
  return text != nullptr && std::string_view(text, length) == value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s VALUE [PATH]\n", argv[0]);
    return 2;
  }
  const std::string_view value = argv[1];
  const std::string_view path = argc == 3 ? argv[2] : "metadata.name";

  fy_parse_cfg config{};
  config.flags = FYPCF_QUIET;
  fy_parser* parser = fy_parser_create(&config);
  if (parser == nullptr || fy_parser_set_input_fp(parser, "stdin", stdin) != 0)
    return 2;
  const auto emit_flags = static_cast<fy_emitter_cfg_flags>(
      FYECF_MODE_BLOCK | FYECF_INDENT_2 | FYECF_WIDTH_INF |
      FYECF_DOC_START_MARK_ON);
  int found = 0;
  while (fy_document* document = fy_parse_load_document(parser)) {
    if (matches(document, path, value)) {
      fy_emit_document_to_fp(document, emit_flags, stdout);
      ++found;
    }
    // A document belongs to its parser and is given back here, after any emitting and before the
    // next is loaded.
    fy_parse_document_destroy(parser, document);
  }
  // The loop ends on null both at the end of input and on an error; this flag tells them apart and
  // must be read before the parser is destroyed.
  const bool failed = fy_parser_get_stream_error(parser);
  fy_parser_destroy(parser);
  if (failed) return 1;
  return found > 0 ? 0 : 1;
}
