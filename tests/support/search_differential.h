// The search of a stream read whole, in one reader, beside the same search
// over the pump and the workers with the input delivered in random pieces
// and pauses: the two must agree on every input. Shared by the search's
// differential test and its fuzz target.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/print_matches.h"
#include "app/search.h"
#include "base/failure.h"
#include "base/utf8.h"
#include "document/match.h"
#include "pipin/boundaries.h"
#include "pipin/pump.h"
#include "support/pump_on.h"
#include "support/whole_match.h"

namespace qelt::testing {

struct Found {
  bool data = false;
  bool failed = false;
  std::string text;  // the matches as printed
  // The failure's kind and place in the stream (the alias allowance's has
  // none: pieces may find it past the alias that went over), and what the
  // reader refused.
  base::FailureKind kind = base::FailureKind::internal;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string refused;

  void set_failure(const base::Failure& failure) {
    failed = true;
    kind = failure.kind;
    if (kind != base::FailureKind::alias_budget) {
      line = failure.line;
      column = failure.column;
    }
    if (kind == base::FailureKind::malformed_input) refused = failure.detail;
  }

  bool operator==(const Found&) const = default;
};

/// The whole input through one reader; with the fast paths off, it reads
/// every node of every document. The first failure of the stream is the
/// one found: a byte that is not UTF-8 comes after the faults of the
/// documents before its own, which are read as the stream goes on after
/// them, with a "---" line.
inline Found search_whole(
    std::string_view input, std::string_view path, std::string_view value,
    reader::FastPaths fast_paths = reader::FastPaths::on) {
  Found found;
  found.data = !input.empty();
  if (!base::is_valid_utf8(input)) {
    const std::size_t offset = base::valid_utf8_prefix(input);
    pipin::BoundaryScanner scanner;
    scanner.scan(input.substr(0, offset), false);
    if (scanner.last_cut() > 0) {
      const std::string before =
          std::string(input.substr(0, scanner.last_cut())) + "---\n";
      const document::LoadResult loaded =
          load_matches(before, path, value, fast_paths);
      if (!loaded.ok()) {
        found.set_failure(loaded.failure());
        return found;
      }
    }
    const base::TextPlace place = base::place_in(input, offset);
    found.set_failure(base::Failure(base::FailureKind::invalid_utf8, "",
                                    place.line, place.column));
    return found;
  }
  const document::LoadResult loaded =
      load_matches(input, path, value, fast_paths);
  if (!loaded.ok()) {
    found.set_failure(loaded.failure());
    return found;
  }
  // Rendered whole under the budget of the whole input, as one run would.
  app::RenderedMatches rendered(app::output_budget(input.size()));
  for (const document::Node* root : loaded.documents().roots()) {
    if (!rendered.try_add(*root)) {
      found.set_failure(base::Failure(base::FailureKind::output_budget, ""));
      return found;
    }
  }
  std::string text;
  for (const std::string& block : std::move(rendered).take_blocks()) {
    text += block;
  }
  found.text = std::move(text);
  return found;
}

struct Delivery {
  std::size_t threads = 1;
  std::size_t piece_bytes = 64;  // small, so that documents make many pieces
  std::uint32_t seed = 1;
  std::size_t most_per_write = 64;
  bool pauses = true;  // now and then a millisecond between writes
};

/// What the search of the pump's pieces of descriptor (which it takes)
/// finds, the run's way, once the pump took in all it was to take.
inline Found search_pumped(int descriptor, std::string_view path,
                           std::string_view value, std::size_t threads,
                           std::size_t piece_bytes) {
  pipin::PumpOptions options;
  options.piece_bytes = piece_bytes;
  pipin::PieceSource source = start_pump_on(descriptor, options);
  const app::SearchQuery query{document::split_node_path(path), value};
  // As a run on as many processors as threads: with two, the workers
  // read the input themselves once it outruns them.
  app::SearchOutcome outcome =
      app::search_input(source, query, threads, threads);
  Found found;
  found.data = outcome.data_arrived;
  if (outcome.failure) found.set_failure(*outcome.failure);
  if (!found.failed) {
    for (const std::string& block : outcome.matches) found.text += block;
  }
  return found;
}

/// The input written into a pipe in random pieces, searched as the run does.
inline Found search_streamed(std::string_view input, std::string_view path,
                             std::string_view value, const Delivery& delivery) {
  ::signal(SIGPIPE, SIG_IGN);
  const int threads_before = thread_count();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::thread writer([fd = fds[1], input, delivery] {
    std::mt19937 random(delivery.seed);
    std::string_view left = input;
    while (!left.empty()) {
      const std::size_t size = std::min<std::size_t>(
          left.size(), 1 + random() % delivery.most_per_write);
      const ssize_t n = ::write(fd, left.data(), size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the search stopped reading
      left.remove_prefix(static_cast<std::size_t>(n));
      if (delivery.pauses && random() % 16 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
      }
    }
    ::close(fd);
  });
  // The pump is detached: once the writer is done it ends by itself, and
  // is waited for here so that nothing of it outlives the call.
  const Found found = search_pumped(fds[0], path, value, delivery.threads,
                                    delivery.piece_bytes);
  writer.join();
  wait_for_threads(threads_before);
  return found;
}

/// The input as a regular file, searched as the run does. The pump cuts a
/// file's piece once a read filled it to piece_bytes, at the last place in
/// it where a cut may fall: the same cuts on every run, whatever the
/// timing, and piece_bytes chooses them.
inline Found search_file(std::string_view input, std::string_view path,
                         std::string_view value, std::size_t threads,
                         std::size_t piece_bytes) {
  const int threads_before = thread_count();
  const int fd = ::memfd_create("stream", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create");
  for (std::string_view left = input; !left.empty();) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write");
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  ::lseek(fd, 0, SEEK_SET);
  const Found found = search_pumped(fd, path, value, threads, piece_bytes);
  wait_for_threads(threads_before);
  return found;
}

}  // namespace qelt::testing
