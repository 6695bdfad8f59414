// Process entry: ignores the broken-pipe signal, runs the run sequence and
// turns a fatal stop on the main thread into exit status 101.
#include <csignal>
#include <span>

#include "app/run.h"
#include "base/fatal_stop.h"

int main(int argc, char** argv) {
  // A write to a closed pipe must fail as a write error, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    qelt::app::run(
        std::span<char* const>(argv, static_cast<std::size_t>(argc)));
  } catch (...) {
    qelt::base::report_current_exception();
    return 101;
  }
  return 0;
}
