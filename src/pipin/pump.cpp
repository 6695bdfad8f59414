#include "pipin/pump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/fatal_stop.h"
#include "pipin/boundaries.h"

namespace qelt::pipin {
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
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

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

// What one read gave: bytes (0 at the end of input), or why it failed, or
// that the wait for it was called off.
struct ReadOutcome {
  std::size_t bytes = 0;
  std::optional<base::Failure> failure;
  bool called_off = false;
};

base::Failure out_of_memory() {
  return base::Failure(base::FailureKind::out_of_memory, "for the input");
}

// An event descriptor to call off a wait for input; -1 when there is none.
// From 3 up, as the pump's duplicate of the input is.
int make_cancel() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

// Waits until descriptor has something to read, or cancel (when not -1)
// was written: false for cancel.
bool wait_readable(int descriptor, int cancel) {
  pollfd ready[2] = {{descriptor, POLLIN, 0}, {cancel, POLLIN, 0}};
  const nfds_t count = cancel >= 0 ? 2 : 1;
  for (;;) {
    const int got = ::poll(ready, count, -1);
    if (got < 0 && errno == EINTR) continue;
    // A poll that fails leaves it to the read to tell.
    return got < 0 || count == 1 || ready[1].revents == 0;
  }
}

// Reads what is there, at most `most` bytes, onto the end of buffer. With
// cancel (not -1), the read is only made once there is something to read,
// and the wait ends when cancel is written.
ReadOutcome read_some(int descriptor, base::InputBuffer& buffer,
                      std::size_t most, int cancel) {
  if (descriptor < 0) return {};
  if (!buffer.make_room(most)) return {0, out_of_memory()};
  for (;;) {
    if (cancel >= 0 && !wait_readable(descriptor, cancel)) {
      return {0, std::nullopt, true};
    }
    const ssize_t got = ::read(descriptor, buffer.end(), most);
    if (got >= 0) {
      buffer.commit(static_cast<std::size_t>(got));
      return {static_cast<std::size_t>(got), std::nullopt};
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard input: wait until it has something.
      if (cancel < 0) wait_readable(descriptor, -1);
      continue;
    }
    return {0, read_failed()};
  }
}

}  // namespace

// What the pump's reading and the receiving side share; it lives as long
// as either does. The reading is done by one thread at a time: the pump's
// own, until the reading is shared, then whichever receiver finds no piece
// waiting and nobody reading.
class PumpShared {
 public:
  PumpShared(Descriptor input, const PumpOptions& options)
      : options_(options), input_(std::move(input)), cancel_(make_cancel()) {}
  PumpShared(const PumpShared&) = delete;
  PumpShared& operator=(const PumpShared&) = delete;
  ~PumpShared() {
    if (cancel_ >= 0) ::close(cancel_);
  }

  // The pump thread's body: reads until the input ends, the receiving side
  // stops taking pieces or the reading is shared.
  void run_thread() noexcept;

  [[nodiscard]] std::optional<Piece> next();

  [[nodiscard]] bool piece_waiting() const {
    const std::lock_guard lock(mutex_);
    return !queue_.empty();
  }

  [[nodiscard]] PumpEnd end() const {
    const std::lock_guard lock(mutex_);
    return end_;
  }

  void share_reading() {
    const std::lock_guard lock(mutex_);
    // A receiver's wait for input could not be called off without cancel.
    if (cancel_ >= 0) share_ = true;
  }

  void abandon() {
    std::deque<Piece> dropped;
    {
      const std::lock_guard lock(mutex_);
      abandoned_ = true;
      dropped.swap(queue_);
    }
    room_.notify_all();
    arrived_.notify_all();
    if (cancel_ >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t wrote = ::write(cancel_, &one, sizeof one);
    }
    // The dropped pieces are freed outside the lock.
  }

  [[nodiscard]] base::InputBuffer take_buffer() {
    const std::lock_guard lock(pool_mutex_);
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
    const std::lock_guard lock(pool_mutex_);
    if (pool_.size() < options_.pooled_buffers) {
      pool_.push_back(std::move(buffer));
    }
  }

 private:
  enum class Step { read, handed_over, ended };

  Step step();
  void read_for_receiver();
  [[nodiscard]] bool hand_over(base::InputBuffer text, bool followed);
  [[nodiscard]] bool cut_and_hand_over(std::size_t cut);
  void finish(PumpEnd end) {
    {
      const std::lock_guard lock(mutex_);
      end_ = std::move(end);
      closed_ = true;
    }
    arrived_.notify_all();
  }
  [[nodiscard]] bool queue_empty() const {
    const std::lock_guard lock(mutex_);
    return queue_.empty();
  }

  const PumpOptions options_;
  // The reading's state, touched only by the thread reading.
  Descriptor input_;
  bool file_ = false;
  bool by_receiver_ = false;  // read by a receiver, not the pump's thread
  base::InputBuffer current_;
  BoundaryScanner scanner_;
  std::size_t index_ = 0;
  std::uint64_t handed_ = 0;  // bytes handed over
  std::uint64_t total_ = 0;   // bytes read
  // Written once the receiving side stops taking pieces: calls off a
  // receiver's wait for input. -1 when there is none.
  const int cancel_;

  mutable std::mutex mutex_;         // guards what follows
  std::condition_variable arrived_;  // a piece, the end, or nobody reading
  std::condition_variable room_;
  std::deque<Piece> queue_;
  bool closed_ = false;
  bool abandoned_ = false;
  bool reading_ = true;      // a thread reads; at first the pump's own
  bool share_ = false;       // receivers read once the pump's thread stops
  std::size_t waiting_ = 0;  // receivers waiting in next()
  PumpEnd end_;

  std::mutex pool_mutex_;
  std::vector<base::InputBuffer> pool_;
};

// Queues a piece, waiting while the queue is full, unless a receiver reads:
// it hands over at most what one read brought, and waits for nobody. False
// once the receiving side stopped taking pieces.
bool PumpShared::hand_over(base::InputBuffer text, bool followed) {
  handed_ += text.size();
  Piece piece{std::move(text), index_++, handed_, followed};
  std::unique_lock lock(mutex_);
  if (!by_receiver_) {
    room_.wait(lock, [this] {
      return abandoned_ || queue_.size() < options_.queued_pieces;
    });
  }
  if (abandoned_) return false;
  queue_.push_back(std::move(piece));
  const bool wake = waiting_ > 0;
  lock.unlock();
  if (wake) arrived_.notify_one();
  return true;
}

// Hands text[0, cut) over; what follows goes on in a fresh buffer. False
// when the reading is to end.
bool PumpShared::cut_and_hand_over(std::size_t cut) {
  base::InputBuffer next = take_buffer();
  if (!next.append(current_.view().substr(cut))) {
    finish(PumpEnd{total_, out_of_memory()});
    return false;
  }
  current_.truncate(cut);
  scanner_.drop_front(cut);
  if (!hand_over(std::move(current_), true)) return false;
  current_ = std::move(next);
  return true;
}

// One read and what follows from it. Every way the reading ends is told
// as a value (finish()): the receiving side decides what a failure means.
// Ends early, quietly, when the receiving side stopped taking pieces.
PumpShared::Step PumpShared::step() {
  const std::size_t piece_bytes = options_.piece_bytes;
  // Reads fill the piece; past that (a document larger than a piece), it
  // grows by blocks. A piece filled to its size goes at its last cut, so
  // that only the start of a document is moved to the next one.
  const std::size_t most = current_.size() < piece_bytes
                               ? piece_bytes - current_.size()
                               : read_block;
  const ReadOutcome read =
      read_some(input_.get(), current_, most, by_receiver_ ? cancel_ : -1);
  if (read.called_off) return Step::ended;
  if (read.failure) {
    finish(PumpEnd{total_, read.failure});
    return Step::ended;
  }
  total_ += read.bytes;
  const bool at_end = read.bytes == 0;
  bool handed = false;
  // Past a piece's size (after a document larger than one), whole
  // documents go as soon as there are enough of them.
  if (current_.size() > piece_bytes) {
    scanner_.scan(current_.view(), at_end, piece_bytes);
    while (scanner_.last_cut() >= piece_bytes) {
      if (!cut_and_hand_over(scanner_.last_cut())) return Step::ended;
      handed = true;
      scanner_.scan(current_.view(), at_end, piece_bytes);
    }
  }
  if (at_end) {
    if (!current_.empty() && !hand_over(std::move(current_), false)) {
      return Step::ended;
    }
    finish(PumpEnd{total_, std::nullopt});
    return Step::ended;
  }
  // A full piece goes at its last cut; what follows starts the next. A
  // pipe's documents also go as soon as the producer pauses: they are
  // searched while it works on. While pieces handed over are still
  // queued, nothing waits for these: a short pause is waited out, so
  // that a producer writing in blocks does not make pieces of a block
  // each, every one a hand-over more. Only then are cuts looked for,
  // most often from the piece's end.
  const bool hand_now =
      current_.size() >= piece_bytes ||
      (!file_ && read.bytes < most &&
       !readable_within(input_.get(), queue_empty() ? 0 : queued_pause_ms));
  if (hand_now) {
    if (current_.size() <= piece_bytes) {
      scanner_.scan_for_last_cut(current_.view(), false);
    }
    if (scanner_.last_cut() > 0) {
      if (!cut_and_hand_over(scanner_.last_cut())) return Step::ended;
      handed = true;
    }
  }
  return handed ? Step::handed_over : Step::read;
}

void PumpShared::run_thread() noexcept {
  try {
    file_ = is_regular_file(input_.get());
    if (!file_) widen_pipe(input_.get());
    current_ = take_buffer();
    for (;;) {
      if (step() == Step::ended) break;
      std::unique_lock lock(mutex_);
      if (!share_) continue;
      // The receivers read from here on; one that waits may start now.
      by_receiver_ = true;
      reading_ = false;
      lock.unlock();
      arrived_.notify_all();
      return;
    }
  } catch (const std::exception& error) {
    // The queue could not grow, say: memory ran out.
    finish(PumpEnd{
        total_, base::Failure(base::FailureKind::out_of_memory, error.what())});
  }
  input_.close();
}

// A receiver's turn at the reading: until a piece is handed over or the
// reading ends.
void PumpShared::read_for_receiver() {
  try {
    for (;;) {
      const Step done = step();
      if (done == Step::handed_over) return;
      if (done == Step::ended) break;
    }
  } catch (const std::exception& error) {
    finish(PumpEnd{
        total_, base::Failure(base::FailureKind::out_of_memory, error.what())});
  }
  input_.close();
}

std::optional<Piece> PumpShared::next() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (abandoned_) return std::nullopt;
    if (!queue_.empty()) {
      std::optional<Piece> piece(std::move(queue_.front()));
      queue_.pop_front();
      // Pieces a read handed over at once go to every receiver waiting.
      const bool wake = !queue_.empty() && waiting_ > 0;
      lock.unlock();
      if (wake) arrived_.notify_one();
      room_.notify_one();
      return piece;
    }
    if (closed_) return std::nullopt;
    if (!reading_) {
      // Nobody reads: this receiver does, and takes what it read, whose
      // bytes are still in its cache; one that waits reads next.
      reading_ = true;
      lock.unlock();
      read_for_receiver();
      lock.lock();
      reading_ = false;
      if (waiting_ > 0) arrived_.notify_one();
      continue;
    }
    ++waiting_;
    arrived_.wait(lock);
    --waiting_;
  }
}

namespace {

PieceSource start(Descriptor input, const PumpOptions& options) {
  auto shared = std::make_shared<PumpShared>(std::move(input), options);
  try {
    // Detached, never joined: a pump blocked on a producer that never ends
    // must not keep the program from ending.
    std::thread([shared] { shared->run_thread(); }).detach();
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
  return shared_->next();
}

bool PieceSource::piece_waiting() const {
  return shared_->piece_waiting();
}

PumpEnd PieceSource::end() const {
  return shared_->end();
}

void PieceSource::recycle(base::InputBuffer buffer) {
  shared_->give_buffer(std::move(buffer));
}

void PieceSource::share_reading() {
  shared_->share_reading();
}

void PieceSource::abandon() {
  if (shared_ != nullptr) shared_->abandon();
}

PieceSource start_pump(const PumpOptions& options) {
  return start(duplicate_standard_input(), options);
}

}  // namespace qelt::pipin
