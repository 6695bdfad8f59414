#include "base/fatal_stop.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qelt::base {
namespace {

std::atomic<FailureHook> installed_hook{nullptr};

void run_hook(const FatalStop& stop) {
  if (FailureHook hook = installed_hook.load()) hook(stop);
}

[[noreturn]] void abort_after_double_failure() {
  static constexpr char notice[] =
      "qelt: writing the failure screen failed; aborting\n";
  // Standard error is written in this one case only.
  [[maybe_unused]] const auto ignored =
      ::write(STDERR_FILENO, notice, sizeof notice - 1);
  std::abort();
}

}  // namespace

bool SourcePlace::operator==(const SourcePlace& other) const {
  return line == other.line && std::strcmp(file, other.file) == 0;
}

void stop_fixed(FixedMessage message, SourcePlace place) {
  throw FatalStop(StopKind::fixed, std::string(message.text()), place);
}

void stop_composed(std::string message, SourcePlace place) {
  throw FatalStop(StopKind::composed, std::move(message), place);
}

void install_failure_hook(FailureHook hook) {
  installed_hook.store(hook);
}

void report_stop(const FatalStop& stop) noexcept {
  try {
    run_hook(stop);
  } catch (const FatalStop& inner) {
    try {
      run_hook(inner);
    } catch (...) {
    }
    abort_after_double_failure();
  } catch (...) {
    abort_after_double_failure();
  }
}

void report_current_exception() noexcept {
  try {
    throw;
  } catch (const FatalStop& stop) {
    report_stop(stop);
  } catch (const std::bad_alloc&) {
    report_stop(
        FatalStop(StopKind::composed, "out of memory", SourcePlace::here()));
  } catch (const std::exception& error) {
    report_stop(
        FatalStop(StopKind::composed, error.what(), SourcePlace::here()));
  } catch (...) {
    report_stop(FatalStop(StopKind::composed, "unknown exception",
                          SourcePlace::here()));
  }
}

}  // namespace qelt::base
