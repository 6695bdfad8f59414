// Gathers standard input as qelt does and exits: the gathering half of the
// program alone, timed by bench/run_gather_bench.sh against `cat`. Reports
// the bytes gathered and the peak resident memory on standard error.
//
// With --pieces, it keeps nothing: each piece, as the pump hands it over,
// is checked as UTF-8 as the search checks it and given back. That is all
// the program's reading costs, the floor under any search, for the
// benchmark's rows beside qelt itself.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "base/utf8.h"
#include "support/gather_input.h"

namespace {

// The bytes read, after every piece was checked; 101 for a piece that is
// not UTF-8 or a read that failed.
int read_pieces() {
  qelt::pipin::PieceSource source = qelt::pipin::start_pump();
  std::size_t bytes = 0;
  bool valid = true;
  while (std::optional<qelt::pipin::Piece> piece = source.next()) {
    bytes += piece->text.size();
    valid = valid && qelt::base::is_valid_utf8(piece->text.view());
    source.recycle(std::move(piece->text));
  }
  std::fprintf(stderr, "read %zu bytes in pieces\n", bytes);
  return valid && !source.end().failure ? 0 : 101;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 1 && std::strcmp(argv[1], "--pieces") == 0) {
      return read_pieces();
    }
    const qelt::testing::GatheredInput gathered =
        qelt::testing::gather_input(1500);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "gathered %zu bytes, peak resident %ld KiB\n",
                 gathered.view().size(), usage.ru_maxrss);
    return gathered.data_arrived ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gathering failed: %s\n", error.what());
    return 101;
  }
}
