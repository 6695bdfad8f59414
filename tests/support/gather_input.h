// All of standard input in one text, gathered as the program's pump reads
// it: for the gathering tests and the gathering benchmark, which look at the
// input whole rather than piece by piece.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/gather.h"
#include "base/fatal_stop.h"
#include "base/input_buffer.h"
#include "pipin/pump.h"

namespace qelt::testing {

struct GatheredInput {
  base::InputBuffer text;  // the whole input, in one piece
  bool data_arrived = false;

  [[nodiscard]] std::string_view view() const { return text.view(); }
};

/// All of standard input, after input_may_come. A failed read after data
/// is a composed stop; before any byte, it is no data.
inline GatheredInput gather_input(std::uint32_t attempt_limit) {
  GatheredInput gathered;
  if (!app::input_may_come(attempt_limit)) return gathered;
  pipin::PieceSource source = pipin::start_pump();
  while (std::optional<pipin::Piece> piece = source.next()) {
    if (!gathered.text.append(piece->text.view())) {
      base::stop_composed(
          base::Failure(base::FailureKind::out_of_memory, "for the input"));
    }
    source.recycle(std::move(piece->text));
  }
  const pipin::PumpEnd end = source.end();
  gathered.data_arrived = end.bytes > 0;
  if (end.failure && gathered.data_arrived) base::stop_composed(*end.failure);
  return gathered;
}

}  // namespace qelt::testing
