// The pump's calls on standard input: its own duplicate of descriptor 0,
// the reads into a piece's buffer and the waits for input, which an event
// descriptor can call off. Used by the pump's reading state.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "base/input_buffer.h"

namespace qelt::pipin::pump_detail {

// Owns one descriptor; closes it when the pump ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

// What one read gave: bytes (0 at the end of input), or why it failed, or
// that the wait for it was called off.
struct ReadOutcome {
  std::size_t bytes = 0;
  std::optional<base::Failure> failure;
  bool called_off = false;
};

/// The pump reads its own duplicate of standard input, taken from 3 up; a
/// standard input that is not open gives -1, which reads as the end.
[[nodiscard]] Descriptor duplicate_standard_input();
/// Widens a pipe to 1 MiB; anything else is left as it is.
void widen_pipe(int descriptor);
[[nodiscard]] bool is_regular_file(int descriptor);
/// Whether a read would find something within milliseconds (0: now).
[[nodiscard]] bool readable_within(int descriptor, int milliseconds);
/// An event descriptor to call off a wait for input; -1 when there is none.
[[nodiscard]] int make_cancel();
/// Reads what is there, at most `most` bytes, onto the end of buffer. With
/// cancel (not -1), the read is only made once there is something to read,
/// and the wait ends when cancel is written.
[[nodiscard]] ReadOutcome read_some(int descriptor, base::InputBuffer& buffer,
                                    std::size_t most, int cancel);
[[nodiscard]] base::Failure out_of_memory();

}  // namespace qelt::pipin::pump_detail
