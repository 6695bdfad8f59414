#include "base/fatal_stop.h"

#include <atomic>
#include <new>

namespace qelt::base {
namespace {

std::atomic<FailureHook> installed_hook{nullptr};

void run_hook(const FatalStop& stop) {
  if (FailureHook hook = installed_hook.load()) hook(stop);
}

}  // namespace

void stop_fixed(FailureKind kind, FixedMessage message) {
  throw FatalStop(StopKind::fixed, Failure(kind, std::string(message.text())));
}

void stop_composed(Failure failure) {
  throw FatalStop(StopKind::composed, std::move(failure));
}

void install_failure_hook(FailureHook hook) {
  installed_hook.store(hook);
}

void report_stop(const FatalStop& stop) noexcept {
  try {
    run_hook(stop);
  } catch (const FatalStop& inner) {
    // The failure screen could not be written (its reader has gone, say):
    // that failure is the one to tell, and the run still ends with 101,
    // not with an abort that a pipeline would show as a crash.
    try {
      run_hook(inner);
    } catch (...) {
    }
  } catch (...) {
  }
}

void report_current_exception() noexcept {
  try {
    throw;
  } catch (const FatalStop& stop) {
    report_stop(stop);
  } catch (const std::bad_alloc&) {
    report_stop(
        FatalStop(StopKind::composed, Failure(FailureKind::out_of_memory, "")));
  } catch (const std::exception& error) {
    report_stop(FatalStop(StopKind::composed,
                          Failure(FailureKind::internal, error.what())));
  } catch (...) {
    report_stop(FatalStop(StopKind::composed,
                          Failure(FailureKind::internal, "unknown exception")));
  }
}

}  // namespace qelt::base
