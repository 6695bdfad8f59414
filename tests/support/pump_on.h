// The pump started on a descriptor of the test's choosing, and a wait for
// its thread to be gone: for the tests of the pump and the search, which
// feed it pipes and files rather than their own standard input.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pipin/pump.h"

namespace qelt::testing {

/// start_pump with descriptor as standard input, which the pump takes (and
/// closes); the caller's standard input is back as it was on return.
inline pipin::PieceSource start_pump_on(
    int descriptor, const pipin::PumpOptions& options = {}) {
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(descriptor, STDIN_FILENO);
  ::close(descriptor);
  // The pump duplicates standard input as it starts.
  pipin::PieceSource source = pipin::start_pump(options);
  if (saved >= 0) {
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
  } else {
    ::close(STDIN_FILENO);
  }
  return source;
}

/// The threads of this process now, as the kernel counts them.
inline int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field == "Threads:") {
      int count = 0;
      status >> count;
      return count;
    }
  }
  return 0;
}

/// Waits, a second at most, until no more than count threads run: a
/// detached pump that has ended its input is then gone, and a leak checker
/// does not count what it still held.
inline void wait_for_threads(int count) {
  for (int i = 0; i < 10000 && thread_count() > count; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace qelt::testing
