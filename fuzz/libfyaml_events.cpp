// libfyaml-events: libfyaml's reading of a YAML text in the notation that
// yaml-events prints, the second opinion of fuzz_differential. libfyaml
// 0.7.12 crashes or hangs on some inputs, so the fuzz target runs it in this
// separate process and starts it again when it dies. Test and fuzz only.
//
//   libfyaml-events           standard input in, events out; status 1 when
//                             libfyaml rejects the input (events up to there)
//   libfyaml-events --serve   a loop of requests on standard input: a 4-byte
//                             little-endian length and that many bytes; each
//                             answer is one byte (0 accepted, 1 rejected), a
//                             4-byte length and the events
#include <libfyaml.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/event_format.h"

namespace {

void append_token_text(std::string& out, fy_token* token) {
  std::size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  if (text != nullptr) out.append(text, length);
}

void append_properties(std::string& out, fy_token* anchor, fy_token* tag) {
  if (anchor != nullptr) {
    out += " &";
    append_token_text(out, anchor);
  }
  if (tag != nullptr) {
    out += " <";
    append_token_text(out, tag);
    out += ">";
  }
}

// fy_token_get_text() gives wrong text for some quoted scalars; the token
// iterator, which libfyaml's own test-suite printer uses, does not.
void append_scalar_text(std::string& out, fy_token* value,
                        fy_token_iter* iter) {
  std::string text;
  fy_token_iter_start(value, iter);
  const fy_iter_chunk* chunk = nullptr;
  int error = 0;
  while ((chunk = fy_token_iter_chunk_next(iter, chunk, &error)) != nullptr) {
    text.append(chunk->str, chunk->len);
  }
  fy_token_iter_finish(iter);
  qelt::tools::append_escaped(out, text);
}

std::string_view style_mark(fy_token* value) {
  switch (fy_token_scalar_style(value)) {
    case FYSS_SINGLE_QUOTED:
      return " '";
    case FYSS_DOUBLE_QUOTED:
      return " \"";
    case FYSS_LITERAL:
      return " |";
    case FYSS_FOLDED:
      return " >";
    default:
      return " :";
  }
}

void append_event(std::string& out, fy_event* event, fy_token_iter* iter) {
  switch (event->type) {
    case FYET_NONE:
      out += "???";
      break;
    case FYET_STREAM_START:
      out += "+STR";
      break;
    case FYET_STREAM_END:
      out += "-STR";
      break;
    case FYET_DOCUMENT_START:
      out += event->document_start.implicit ? "+DOC" : "+DOC ---";
      break;
    case FYET_DOCUMENT_END:
      out += event->document_end.implicit ? "-DOC" : "-DOC ...";
      break;
    case FYET_MAPPING_START:
      out += fy_event_get_node_style(event) == FYNS_FLOW ? "+MAP {}" : "+MAP";
      append_properties(out, event->mapping_start.anchor,
                        event->mapping_start.tag);
      break;
    case FYET_MAPPING_END:
      out += "-MAP";
      break;
    case FYET_SEQUENCE_START:
      out += fy_event_get_node_style(event) == FYNS_FLOW ? "+SEQ []" : "+SEQ";
      append_properties(out, event->sequence_start.anchor,
                        event->sequence_start.tag);
      break;
    case FYET_SEQUENCE_END:
      out += "-SEQ";
      break;
    case FYET_SCALAR:
      out += "=VAL";
      append_properties(out, event->scalar.anchor, event->scalar.tag);
      out += style_mark(event->scalar.value);
      append_scalar_text(out, event->scalar.value, iter);
      break;
    case FYET_ALIAS:
      out += "=ALI *";
      append_token_text(out, event->alias.anchor);
      break;
  }
  out += '\n';
}

// The events of input into out; whether libfyaml accepted it.
bool read_events(std::string_view input, std::string& out) {
  fy_parse_cfg config{};
  config.flags = static_cast<fy_parse_cfg_flags>(
      FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE |
      FYPCF_DISABLE_DEPTH_LIMIT);
  fy_parser* parser = fy_parser_create(&config);
  fy_token_iter* iter = fy_token_iter_create(nullptr);
  bool accepted = false;
  if (parser != nullptr && iter != nullptr &&
      fy_parser_set_string(parser, input.data(), input.size()) == 0) {
    while (fy_event* event = fy_parser_parse(parser)) {
      append_event(out, event, iter);
      fy_parser_event_free(parser, event);
    }
    accepted = !fy_parser_get_stream_error(parser);
  }
  if (iter != nullptr) fy_token_iter_destroy(iter);
  if (parser != nullptr) fy_parser_destroy(parser);
  return accepted;
}

bool read_exactly(void* into, std::size_t size) {
  return std::fread(into, 1, size, stdin) == size;
}

std::uint32_t decode_length(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) |
         static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 |
         static_cast<std::uint32_t>(bytes[3]) << 24;
}

int serve() {
  std::string input;
  std::string events;
  for (;;) {
    unsigned char header[4];
    if (!read_exactly(header, sizeof header)) return 0;
    input.resize(decode_length(header));
    if (!read_exactly(input.data(), input.size())) return 1;
    events.clear();
    const bool accepted = read_events(input, events);
    const auto length = static_cast<std::uint32_t>(events.size());
    const unsigned char answer[5] = {
        static_cast<unsigned char>(accepted ? 0 : 1),
        static_cast<unsigned char>(length),
        static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16),
        static_cast<unsigned char>(length >> 24)};
    std::fwrite(answer, 1, sizeof answer, stdout);
    std::fwrite(events.data(), 1, events.size(), stdout);
    if (std::fflush(stdout) != 0) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return serve();
  std::string input;
  char buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    input.append(buffer, n);
  }
  std::string events;
  const bool accepted = read_events(input, events);
  std::fwrite(events.data(), 1, events.size(), stdout);
  return accepted ? 0 : 1;
}
