// The line pump: a background thread that reads standard input into one
// input buffer and hands whole, checked lines to the main thread over a
// LineChannel. Started by gather_input; owns the sending end.
#pragma once

#include "pipin/channel.h"

namespace qelt::pipin {

/// Starts the pump on standard input as it is now, detached, and gives back
/// the receiving end. A thread that cannot start is a composed stop.
[[nodiscard]] LineReceiver start_line_pump();

/// The pump body, on the calling thread: reads descriptor to its end, sends
/// a LinePiece whenever whole lines arrived, then InputEnd, or a
/// ReadFailure for a failed read or a line that is not valid UTF-8. Never
/// throws; false when the receiving end refused a message. A negative
/// descriptor reads as an empty input.
[[nodiscard]] bool pump_lines(int descriptor, LineSender& sender);

}  // namespace qelt::pipin
