// Gathers standard input as qelt does and exits: the gathering half of the
// program alone, timed by bench/run_gather_bench.sh against `cat`. Reports
// the bytes gathered and the peak resident memory on standard error.
#include <sys/resource.h>

#include <cstdio>
#include <exception>

#include "support/gather_input.h"

int main() {
  try {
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
