// Benchmark peer: one libyaml event pass over standard input, building no
// tree. The floor any tree-building filter has to beat.
#include <yaml.h>

#include <cstdio>

int main() {
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return 2;
  yaml_parser_set_input_file(&parser, stdin);
  unsigned long long events = 0;
  bool done = false;
  int status = 0;
  while (!done) {
    yaml_event_t event;
    if (yaml_parser_parse(&parser, &event) == 0) {
      std::fprintf(stderr, "libyaml: %s\n",
                   parser.problem != nullptr ? parser.problem : "error");
      status = 1;
      break;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    ++events;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  std::printf("%llu events\n", events);
  return status;
}
