// Load benchmark: over each generated stream, the reader's own throughput
// (events to a handler that does nothing), the throughput of load-and-match
// (what the program runs), that of loading every document, and the peak
// memory of a process that only loads and matches, against the input size.
//
//   qelt_load_bench [--runs N] [--search VALUE] [--path PATH] FILE...
//
// Streams come from bench/gen_stream.py; the `load_bench` target makes a
// 30 MB and a 300 MB one and runs this over both.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/loader.h"
#include "document/match.h"
#include "reader/events.h"
#include "reader/reader.h"
#include "support/whole_match.h"

extern char** environ;

namespace {

using qelt::reader::CollectionStart;

struct NullHandler {
  bool on_stream_start() { return true; }
  bool on_stream_end() { return true; }
  bool on_document_start(const qelt::reader::DocumentStart&) { return true; }
  bool on_document_end(const qelt::reader::DocumentEnd&) { return true; }
  bool on_scalar(const qelt::reader::Scalar&) { return true; }
  bool on_alias(const qelt::reader::Alias&) { return true; }
  bool on_sequence_start(const CollectionStart&) { return true; }
  bool on_sequence_end() { return true; }
  bool on_mapping_start(const CollectionStart&) { return true; }
  bool on_mapping_end() { return true; }
};

struct Options {
  int runs = 5;
  std::string search = "bench-target";
  std::string path = "metadata.name";
  std::vector<std::string> files;
  bool peak_only = false;  // --peak-of: the memory child's mode
};

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// The best of runs timings of work, in seconds; work says whether it went
// as expected.
std::optional<double> best_seconds(int runs,
                                   const std::function<bool()>& work) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    if (!work()) return std::nullopt;
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - started;
    best = std::min(best, took.count());
  }
  return best;
}

double megabytes(std::size_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

// Peak resident memory of this process, in bytes.
long peak_rss() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_maxrss * 1024;
}

// The --peak-of mode: read path, load and match it once, print the peak.
int print_peak_of(const Options& options, const std::string& path) {
  const std::optional<std::string> input = read_file(path);
  if (!input) return 1;
  const qelt::document::LoadResult result =
      qelt::testing::load_matches(*input, options.path, options.search);
  if (!result.ok()) return 1;
  std::printf("%ld\n", peak_rss());
  return 0;
}

// Peak resident memory, in bytes, of a fresh process that reads path and
// loads and matches it once. A child's peak starts at its parent's size
// (fork and exec both carry it over), so these children are started while
// this process is still small, before any input is read here.
std::optional<long> peak_of_load_and_match(const char* self,
                                           const Options& options,
                                           const std::string& path) {
  int report[2];
  if (pipe(report) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  std::vector<std::string> words = {self,     "--search",   options.search,
                                    "--path", options.path, "--peak-of",
                                    path};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  std::string text;
  char buffer[64];
  ssize_t got = 0;
  while (spawned == 0 && (got = read(report[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(report[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::atol(text.c_str());
}

bool bench_file(const Options& options, const std::string& path,
                std::optional<long> peak) {
  const std::optional<std::string> input = read_file(path);
  if (!input) {
    std::fprintf(stderr, "load_bench: cannot read %s\n", path.c_str());
    return false;
  }
  const double size_mb = megabytes(input->size());
  const auto reader = best_seconds(options.runs, [&] {
    NullHandler handler;
    return !qelt::reader::read_stream(*input, handler).has_value();
  });
  std::size_t matches = 0;
  const auto load_and_match = best_seconds(options.runs, [&] {
    const qelt::document::LoadResult result =
        qelt::testing::load_matches(*input, options.path, options.search);
    matches = result.ok() ? result.documents().size() : 0;
    return result.ok();
  });
  std::size_t documents = 0;
  const auto load_all = best_seconds(options.runs, [&] {
    const qelt::document::LoadResult result =
        qelt::document::load_documents(*input);
    documents = result.ok() ? result.documents().size() : 0;
    return result.ok();
  });
  if (!reader || !load_and_match || !load_all || !peak) {
    std::fprintf(stderr, "load_bench: %s did not load\n", path.c_str());
    return false;
  }
  std::printf("%s: %.1f MB, %zu documents, %zu matching\n", path.c_str(),
              size_mb, documents, matches);
  std::printf("  reader, null handler   %8.1f MB/s\n", size_mb / *reader);
  std::printf("  load and match         %8.1f MB/s  (%.2f of the reader)\n",
              size_mb / *load_and_match, *reader / *load_and_match);
  std::printf("  load every document    %8.1f MB/s  (%.2f of the reader)\n",
              size_mb / *load_all, *reader / *load_all);
  std::printf("  load and match peak RSS %7.1f MB  (%.2f x the input)\n",
              megabytes(static_cast<std::size_t>(*peak)),
              static_cast<double>(*peak) / static_cast<double>(input->size()));
  return true;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--runs" && has_value) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--search" && has_value) {
      options.search = argv[++i];
    } else if (argument == "--path" && has_value) {
      options.path = argv[++i];
    } else if (argument == "--peak-of") {
      options.peak_only = true;
    } else if (argument.starts_with("--")) {
      return std::nullopt;
    } else {
      options.files.emplace_back(argument);
    }
  }
  if (options.files.empty()) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: qelt_load_bench [--runs N] [--search VALUE] "
                 "[--path PATH] FILE...\n");
    return 2;
  }
  if (options->peak_only) return print_peak_of(*options, options->files[0]);
  std::vector<std::optional<long>> peaks;
  for (const std::string& file : options->files) {
    peaks.push_back(peak_of_load_and_match(argv[0], *options, file));
  }
  bool all_loaded = true;
  for (std::size_t i = 0; i < options->files.size(); ++i) {
    all_loaded =
        bench_file(*options, options->files[i], peaks[i]) && all_loaded;
  }
  return all_loaded ? 0 : 1;
}
