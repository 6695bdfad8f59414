// The program's one failure mechanism: a fatal stop, raised by stop_fixed or
// stop_composed on the main thread and caught only in main, which hands it
// to the installed failure hook with report_stop.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace qelt::base {

/// Where a stop was raised; the defaults take the caller's file and line.
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;

  static constexpr SourcePlace here(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return SourcePlace{file, line};
  }
  [[nodiscard]] bool operator==(const SourcePlace& other) const;
};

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

class FatalStop : public std::exception {
 public:
  FatalStop(StopKind kind, std::string message, SourcePlace place)
      : kind_(kind), message_(std::move(message)), place_(place) {}

  [[nodiscard]] StopKind kind() const { return kind_; }
  [[nodiscard]] std::string_view message() const { return message_; }
  [[nodiscard]] SourcePlace place() const { return place_; }
  [[nodiscard]] const char* what() const noexcept override {
    return message_.c_str();
  }

 private:
  StopKind kind_;
  std::string message_;
  SourcePlace place_;
};

[[noreturn]] void stop_fixed(FixedMessage message,
                             SourcePlace place = SourcePlace::here());
[[noreturn]] void stop_composed(std::string message,
                                SourcePlace place = SourcePlace::here());

using FailureHook = void (*)(const FatalStop& stop);

/// Installs the process-wide hook; the run sequence does this first thing.
void install_failure_hook(FailureHook hook);

/// Runs the installed hook for stop. A stop raised inside the hook (a failed
/// write of the failure screen) is reported too, then the process aborts.
void report_stop(const FatalStop& stop) noexcept;

/// Turns whatever reached a catch-all into a stop to report: a FatalStop as
/// it is, any other exception as a composed stop.
void report_current_exception() noexcept;

}  // namespace qelt::base
