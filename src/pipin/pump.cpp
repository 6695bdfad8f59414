/*
 * Puts a movable handle in front of the state shared by the reading thread and the receivers.
 * Starting duplicates the input, builds that state and gives the detached thread its own
 * reference, so the state outlives whichever side goes first. The handle's calls forward to it,
 * and destroying the handle abandons the reading.
 */
#include "pipin/pump.h"

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "base/fatal_stop.h"
#include "pipin/descriptor.h"
#include "pipin/pump_shared.h"

namespace qelt::pipin {
namespace {

PieceSource start(pump_detail::Descriptor input, const PumpOptions& options) {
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

std::optional<Piece> PieceSource::next_within(std::chrono::milliseconds wait,
                                              bool& waited_out) {
  // Cleared here because the shared next() only ever sets it to true.
  waited_out = false;
  // Passing a deadline also keeps this receiver from reading the input itself, even once reading
  // is shared.
  return shared_->next(std::chrono::steady_clock::now() + wait, &waited_out);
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
  // Null after a move: the moved-from handle's destructor still comes through here and must not
  // end the new owner's reading.
  if (shared_ != nullptr) shared_->abandon();
}

PieceSource start_pump(const PumpOptions& options) {
  return start(pump_detail::duplicate_standard_input(), options);
}

}  // namespace qelt::pipin
