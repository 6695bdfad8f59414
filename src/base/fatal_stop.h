// The program's one failure mechanism: a fatal stop, raised by stop_fixed or
// stop_composed on the main thread and caught only in main, which hands it
// to the installed failure hook with report_stop.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure.h"

namespace qelt::base {

/// A message known when the program was built: only literals convert.
class FixedMessage {
 public:
  template <std::size_t N>
  consteval FixedMessage(const char (&text)[N])  // NOLINT: implicit on purpose
      : text_(text, N - 1) {}
  [[nodiscard]] constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

enum class StopKind { fixed, composed };

/// A stop and the failure it carries: for a fixed stop, the failure's
/// detail is the fixed message.
class FatalStop : public std::exception {
 public:
  FatalStop(StopKind kind, Failure failure)
      : kind_(kind), failure_(std::move(failure)) {}

  [[nodiscard]] StopKind kind() const { return kind_; }
  [[nodiscard]] const Failure& failure() const { return failure_; }
  [[nodiscard]] std::string_view message() const { return failure_.detail; }
  [[nodiscard]] const char* what() const noexcept override {
    return failure_.detail.c_str();
  }

 private:
  StopKind kind_;
  Failure failure_;
};

[[noreturn]] void stop_fixed(FailureKind kind, FixedMessage message);
[[noreturn]] void stop_composed(Failure failure);

using FailureHook = void (*)(const FatalStop& stop);

/// Installs the process-wide hook; the run sequence does this first thing.
void install_failure_hook(FailureHook hook);

/// Runs the installed hook for stop. A stop raised inside the hook (a failed
/// write of the failure screen) is reported in its place; the run ends with
/// status 101 all the same.
void report_stop(const FatalStop& stop) noexcept;

/// Turns whatever reached a catch-all into a stop to report: a FatalStop as
/// it is, any other exception as a composed stop.
void report_current_exception() noexcept;

}  // namespace qelt::base
