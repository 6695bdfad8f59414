// Reader benchmark: parses whole files held in memory with read_stream and a
// handler that only counts, and in the same run with libyaml's event parser,
// and prints the best MB/s of each over several runs.
//
//   reader_bench [--runs N] FILE...
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "reader/reader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts events and text bytes, so that nothing the reader gives is unused.
class CountingHandler {
 public:
  bool on_stream_start() { return count(); }
  bool on_stream_end() { return count(); }
  bool on_document_start(const qelt::reader::DocumentStart&) { return count(); }
  bool on_document_end(const qelt::reader::DocumentEnd&) { return count(); }
  bool on_scalar(const qelt::reader::Scalar& scalar) {
    text_bytes_ += scalar.text.size();
    return count();
  }
  bool on_alias(const qelt::reader::Alias&) { return count(); }
  bool on_sequence_start(const qelt::reader::CollectionStart&) {
    return count();
  }
  bool on_sequence_end() { return count(); }
  bool on_mapping_start(const qelt::reader::CollectionStart&) {
    return count();
  }
  bool on_mapping_end() { return count(); }

  [[nodiscard]] std::uint64_t events() const { return events_; }
  [[nodiscard]] std::uint64_t text_bytes() const { return text_bytes_; }

 private:
  // Every callback ends here, so each event adds exactly one, and the handler never returns false.
  bool count() {
    ++events_;
    return true;
  }
  std::uint64_t events_ = 0;
  std::uint64_t text_bytes_ = 0;
};

// The outcome of one timed parse. After a failure, seconds and events cover only the part read
// before it.
struct Pass {
  double seconds = 0;
  std::uint64_t events = 0;
  std::string failure;  // empty when the whole input was read
};

Pass qelt_pass(std::string_view input) {
  CountingHandler handler;
  const auto start = Clock::now();
  const auto failure = qelt::reader::read_stream(input, handler);
  Pass pass;
  // The clock is read before the failure message is put together, so building that string is not
  // timed.
  pass.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  pass.events = handler.events();
  if (failure) {
    pass.failure = "line " + std::to_string(failure->line) + ", column " +
                   std::to_string(failure->column) + ": " + failure->message;
  }
  return pass;
}

// Pulls events one at a time until the stream's end, with creating and deleting the parser left
// out of the timing. Deleting each event is inside it, since a caller of libyaml has to pay for
// that on every event.
Pass libyaml_pass(std::string_view input) {
  Pass pass;
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) {
    pass.failure = "cannot initialize libyaml";
    return pass;
  }
  const auto start = Clock::now();
  yaml_parser_set_input_string(
      &parser, reinterpret_cast<const unsigned char*>(input.data()),
      input.size());
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (yaml_parser_parse(&parser, &event) == 0) {
      // The text is copied into the pass, which outlives the parser deleted below.
      pass.failure = parser.problem != nullptr ? parser.problem : "error";
      break;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    // The stream's start and end count too: a stream of one document holding one scalar gives 5
    // events. A call that fails adds none.
    ++pass.events;
    yaml_event_delete(&event);
  }
  pass.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  yaml_parser_delete(&parser);
  return pass;
}

// The fastest of runs passes; a failed pass ends the series.
template <class Run>
Pass best_of(int runs, std::string_view input, Run run) {
  // The first pass is always made, so there is a result even for one run; runs of 5 allows up to
  // four more.
  Pass best = run(input);
  for (int i = 1; i < runs && best.failure.empty(); ++i) {
    Pass pass = run(input);
    if (pass.seconds < best.seconds) best = pass;
  }
  return best;
}

// Opening at the end makes tellg give the size, so the string is allocated once before seeking
// back to read. An empty file gives an empty string; nullopt means that opening or reading failed.
std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

// Prints one table row, with a megabyte as 10^6 bytes: 30,000,000 bytes in 0.1 seconds shows as
// 30.0 MB and 300.0 MB/s.
void print_row(const char* file, const char* parser, std::size_t bytes,
               const Pass& pass) {
  const double megabytes = static_cast<double>(bytes) / 1e6;
  // A pass that stopped early read only part of the input: no speed.
  char speed[32] = "-";
  if (pass.failure.empty()) {
    std::snprintf(speed, sizeof speed, "%.1f", megabytes / pass.seconds);
  }
  std::printf("| %-36s | %-12s | %8.1f | %9s | %12llu | %s |\n", file, parser,
              megabytes, speed, static_cast<unsigned long long>(pass.events),
              pass.failure.empty() ? "ok" : pass.failure.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int first_file = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--runs") {
    // atoi gives 0 for text that is not a number, and max raises that, like any negative count, to
    // one run.
    runs = std::max(1, std::atoi(argv[2]));
    first_file = 3;
  }
  if (first_file >= argc) {
    std::fprintf(stderr, "usage: reader_bench [--runs N] FILE...\n");
    return 2;
  }
  std::printf("best of %d runs, input held in memory\n\n", runs);
  std::printf("| %-36s | %-12s | %8s | %9s | %12s | %s |\n", "file", "parser",
              "MB", "MB/s", "events", "status");
  // Each rule is two dashes wider than its column, for the spaces on either side: 36 + 2 = 38 for
  // the file name.
  std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(),
              std::string(14, '-').c_str(), std::string(10, '-').c_str(),
              std::string(11, '-').c_str(), std::string(14, '-').c_str(),
              "--------");
  int status = 0;
  for (int i = first_file; i < argc; ++i) {
    const auto input = read_file(argv[i]);
    if (!input) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      // An unreadable file does not stop the run; the files after it are still measured.
      status = 2;
      continue;
    }
    // Both parsers read the same buffer, already in memory, so neither time includes file access.
    const Pass ours = best_of(runs, *input, qelt_pass);
    const Pass peer = best_of(runs, *input, libyaml_pass);
    print_row(argv[i], "qelt reader", input->size(), ours);
    print_row(argv[i], "libyaml", input->size(), peer);
    // The ratio is libyaml's time over qelt's, so 0.6 seconds against 0.2 prints 3.00x. It needs
    // two complete passes, as times over different amounts of input cannot be compared.
    if (ours.failure.empty() && peer.failure.empty()) {
      std::printf("| %-36s | %-12s | %8s | %8.2fx | %12s | %s |\n", argv[i],
                  "ratio", "", peer.seconds / ours.seconds, "", "qelt/libyaml");
    }
    // Only qelt's failure sets the exit status; one of libyaml's shows just in its row.
    if (!ours.failure.empty()) status = 1;
  }
  return status;
}
