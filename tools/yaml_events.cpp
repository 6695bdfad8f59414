// yaml-events: reads a YAML stream on standard input and prints the reader's
// events in the yaml-test-suite's notation; for looking at what the reader
// does and for checking it against the suite. Exit status 1 when the reader
// fails (its place and message on standard error, the events before the
// fault on standard output), 2 when standard input cannot be read.
// With --byte-scans the reader's scans go byte at a time, as a check of the
// scans that take 16 or 8 bytes at once.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/wide_scan.h"
#include "reader/reader.h"
#include "tools/event_format.h"

namespace {

bool read_all(std::FILE* in, std::string& into) {
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
    into.append(buffer, n);
    if (n < sizeof buffer) return std::ferror(in) == 0;
  }
}

void write_all(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--byte-scans") {
    qelt::base::set_wide_scans(qelt::base::WideScans::off);
  } else if (argc != 1) {
    std::fputs("usage: yaml-events [--byte-scans] < input\n", stderr);
    return 2;
  }
  std::string input;
  if (!read_all(stdin, input)) {
    std::fputs("yaml-events: cannot read standard input\n", stderr);
    return 2;
  }
  qelt::tools::EventFormatter formatter;
  const auto failure = qelt::reader::read_stream(input, formatter);
  write_all(stdout, formatter.text());
  if (failure) {
    const std::string report =
        "yaml-events: line " + std::to_string(failure->line) + ", column " +
        std::to_string(failure->column) + ": " + failure->message + "\n";
    write_all(stderr, report);
    return 1;
  }
  return 0;
}
