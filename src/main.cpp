// Process entry: ignores the broken-pipe signal, sizes the threads' memory,
// runs the run sequence and turns a fatal stop on the main thread into exit
// status 101.
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <span>

#include "app/run.h"
#include "base/fatal_stop.h"

namespace {

// No path of the program recurses with the input's depth: the deepest
// nesting the reader allows runs in well under 64 KiB of stack.
constexpr std::size_t thread_stack_bytes = std::size_t{1} << 20;

// What a run takes of an address-space limit must not grow with its
// threads, or a run that fits on one thread fails on many: each thread's
// stack is reserved whole (8 MiB by default), and each thread's own malloc
// heap would reserve 64 MiB. Stacks are kept small always; under a limit
// the threads share one heap.
void size_thread_memory() {
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    std::size_t stack = 0;
    if (::pthread_attr_getstacksize(&attributes, &stack) == 0 &&
        stack > thread_stack_bytes &&
        ::pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0) {
      ::pthread_setattr_default_np(&attributes);
    }
    ::pthread_attr_destroy(&attributes);
  }
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    ::mallopt(M_ARENA_MAX, 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed pipe must fail as a write error, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  size_thread_memory();
  try {
    qelt::app::run(
        std::span<char* const>(argv, static_cast<std::size_t>(argc)));
  } catch (...) {
    qelt::base::report_current_exception();
    return 101;
  }
  return 0;
}
