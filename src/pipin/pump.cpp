#include "pipin/pump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/fatal_stop.h"
#include "pipin/boundaries.h"
#include "pipin/channel.h"

namespace qelt::pipin {

// What the pump thread and the receiving side share; it lives as long as
// either does.
class PumpShared {
 public:
  explicit PumpShared(const PumpOptions& options)
      : options_(options), pieces_(options.queued_pieces) {}

  [[nodiscard]] const PumpOptions& options() const { return options_; }
  [[nodiscard]] Channel<Piece>& pieces() { return pieces_; }

  [[nodiscard]] base::InputBuffer take_buffer() {
    const std::lock_guard lock(mutex_);
    if (pool_.empty())
      return base::InputBuffer(base::InputBuffer::Pages::small);
    base::InputBuffer buffer = std::move(pool_.back());
    pool_.pop_back();
    return buffer;
  }

  void give_buffer(base::InputBuffer buffer) {
    // A buffer that held a huge document would keep its memory: it goes.
    if (buffer.size() > 2 * options_.piece_bytes) return;
    buffer.truncate(0);
    const std::lock_guard lock(mutex_);
    if (pool_.size() < options_.pooled_buffers) {
      pool_.push_back(std::move(buffer));
    }
  }

  void finish(PumpEnd end) {
    {
      const std::lock_guard lock(mutex_);
      end_ = std::move(end);
    }
    pieces_.close();
  }

  [[nodiscard]] PumpEnd end() const {
    const std::lock_guard lock(mutex_);
    return end_;
  }

 private:
  PumpOptions options_;
  Channel<Piece> pieces_;
  mutable std::mutex mutex_;
  std::vector<base::InputBuffer> pool_;
  PumpEnd end_;
};

namespace {

// What one read asks for past a full piece, while a document larger than a
// piece goes on; a pipe gives at most what it holds.
constexpr std::size_t read_block = std::size_t{256} << 10;
constexpr std::size_t pipe_bytes = std::size_t{1} << 20;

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

 private:
  int fd_;
};

// A call on standard input that failed, with the system's word for why.
base::Failure read_failed() {
  return base::Failure(base::FailureKind::read_failed,
                       std::string("standard input: ") + std::strerror(errno));
}

// The pump reads its own duplicate, so what it reads is the standard input
// of the moment it started, whatever later becomes of descriptor 0. The
// duplicate goes from 3 up: one that took a closed 0, 1 or 2 would turn a
// standard output or error that is not open into a copy of the input,
// which writes would then go into.
Descriptor duplicate_standard_input() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // A standard input that is not open reads as the end of input.
  if (fd < 0 && errno != EBADF) {
    base::stop_composed(read_failed());
  }
  return Descriptor(fd);
}

// A pipe of the default 64 KiB makes producer and pump take turns every
// 64 KiB; a wider one lets each read take more. Only ever widened, and any
// refusal (not a pipe, over the user's limit) is fine.
void widen_pipe(int descriptor) {
  if (descriptor < 0) return;
  const int size = ::fcntl(descriptor, F_GETPIPE_SZ);
  if (size >= 0 && static_cast<std::size_t>(size) < pipe_bytes) {
    ::fcntl(descriptor, F_SETPIPE_SZ, static_cast<int>(pipe_bytes));
  }
}

// A regular file never pauses and gives every read in full up to its end:
// its pieces are filled by one read each, and no read waits for a pause.
bool is_regular_file(int descriptor) {
  struct stat status {};
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
         S_ISREG(status.st_mode);
}

// Whether a read would find something within milliseconds (0: now).
bool readable_within(int descriptor, int milliseconds) {
  pollfd ready{descriptor, POLLIN, 0};
  return ::poll(&ready, 1, milliseconds) > 0;
}

// How long a pause of the producer is waited out while pieces handed over
// are still queued: a producer that writes in blocks pauses between any
// two, and the piece grows on instead of going in blocks of its size.
constexpr int queued_pause_ms = 2;

// What one read gave: bytes (0 at the end of input), or why it failed.
struct ReadOutcome {
  std::size_t bytes = 0;
  std::optional<base::Failure> failure;
};

base::Failure out_of_memory() {
  return base::Failure(base::FailureKind::out_of_memory, "for the input");
}

// Reads what is there, at most `most` bytes, onto the end of buffer.
ReadOutcome read_some(int descriptor, base::InputBuffer& buffer,
                      std::size_t most) {
  if (descriptor < 0) return {};
  if (!buffer.make_room(most)) return {0, out_of_memory()};
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer.end(), most);
    if (got >= 0) {
      buffer.commit(static_cast<std::size_t>(got));
      return {static_cast<std::size_t>(got), std::nullopt};
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard input: wait until it has something.
      pollfd ready{descriptor, POLLIN, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    return {0, read_failed()};
  }
}

// The pump body. Every way it ends is told through shared, as a value: the
// receiving side decides what a failure means. Ends early, quietly, when
// the receiving side stopped taking pieces.
void pump(int descriptor, PumpShared& shared, std::uint64_t& total) {
  const bool file = is_regular_file(descriptor);
  if (!file) widen_pipe(descriptor);
  const std::size_t piece_bytes = shared.options().piece_bytes;
  base::InputBuffer current = shared.take_buffer();
  BoundaryScanner scanner;
  std::size_t index = 0;
  std::uint64_t handed = 0;  // bytes handed over
  const auto hand_over = [&](base::InputBuffer text, bool followed) {
    handed += text.size();
    return shared.pieces().send(
        Piece{std::move(text), index++, handed, followed});
  };
  // Hands text[0, cut) over; what follows goes on in a fresh buffer. False
  // when the pump is to end.
  const auto cut_and_hand_over = [&](std::size_t cut) {
    base::InputBuffer next = shared.take_buffer();
    if (!next.append(current.view().substr(cut))) {
      shared.finish(PumpEnd{total, out_of_memory()});
      return false;
    }
    current.truncate(cut);
    scanner.drop_front(cut);
    if (!hand_over(std::move(current), true)) return false;
    current = std::move(next);
    return true;
  };
  for (;;) {
    // Reads fill the piece; past that (a document larger than a piece), it
    // grows by blocks. A piece filled to its size goes at its last cut, so
    // that only the start of a document is moved to the next one.
    const std::size_t most = current.size() < piece_bytes
                                 ? piece_bytes - current.size()
                                 : read_block;
    const ReadOutcome read = read_some(descriptor, current, most);
    if (read.failure) {
      shared.finish(PumpEnd{total, read.failure});
      return;
    }
    total += read.bytes;
    const bool at_end = read.bytes == 0;
    // Past a piece's size (after a document larger than one), whole
    // documents go as soon as there are enough of them.
    if (current.size() > piece_bytes) {
      scanner.scan(current.view(), at_end, piece_bytes);
      while (scanner.last_cut() >= piece_bytes) {
        if (!cut_and_hand_over(scanner.last_cut())) return;
        scanner.scan(current.view(), at_end, piece_bytes);
      }
    }
    if (at_end) {
      if (!current.empty() && !hand_over(std::move(current), false)) return;
      break;
    }
    // A full piece goes at its last cut; what follows starts the next. A
    // pipe's documents also go as soon as the producer pauses: they are
    // searched while it works on. While pieces handed over are still
    // queued, nothing waits for these: a short pause is waited out, so
    // that a producer writing in blocks does not make pieces of a block
    // each, every one a hand-over more. Only then are cuts looked for,
    // most often from the piece's end.
    const bool hand_now =
        current.size() >= piece_bytes ||
        (!file && read.bytes < most &&
         !readable_within(descriptor,
                          shared.pieces().empty() ? 0 : queued_pause_ms));
    if (!hand_now) continue;
    if (current.size() <= piece_bytes) {
      scanner.scan_for_last_cut(current.view(), false);
    }
    if (scanner.last_cut() > 0 && !cut_and_hand_over(scanner.last_cut())) {
      return;
    }
  }
  shared.finish(PumpEnd{total, std::nullopt});
}

void run_pump(Descriptor input, std::shared_ptr<PumpShared> shared) noexcept {
  std::uint64_t total = 0;  // bytes read
  try {
    pump(input.get(), *shared, total);
  } catch (const std::exception& error) {
    // The channel's queue could not grow, say: memory ran out.
    shared->finish(PumpEnd{
        total, base::Failure(base::FailureKind::out_of_memory, error.what())});
  }
}

PieceSource start(Descriptor input, const PumpOptions& options) {
  auto shared = std::make_shared<PumpShared>(options);
  try {
    // Detached, never joined: a pump blocked on a producer that never ends
    // must not keep the program from ending.
    std::thread(run_pump, std::move(input), shared).detach();
  } catch (const std::exception&) {
    base::stop_composed(base::Failure(base::FailureKind::internal,
                                      "the pump thread cannot be started"));
  }
  return PieceSource(std::move(shared));
}

}  // namespace

PieceSource::PieceSource(std::shared_ptr<PumpShared> shared)
    : shared_(std::move(shared)) {}

PieceSource::~PieceSource() {
  abandon();
}

std::optional<Piece> PieceSource::next() {
  return shared_->pieces().receive();
}

bool PieceSource::piece_waiting() const {
  return !shared_->pieces().empty();
}

PumpEnd PieceSource::end() const {
  return shared_->end();
}

void PieceSource::recycle(base::InputBuffer buffer) {
  shared_->give_buffer(std::move(buffer));
}

void PieceSource::abandon() {
  if (shared_ != nullptr) shared_->pieces().abandon();
}

PieceSource start_pump(const PumpOptions& options) {
  return start(duplicate_standard_input(), options);
}

}  // namespace qelt::pipin
