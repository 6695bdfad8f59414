// The failure hook: decides what the user sees of a fatal stop. Installed
// first thing by the run sequence.
#pragma once

#include "base/fatal_stop.h"

namespace qelt::screens {

void failure_hook(const base::FatalStop& stop);

}  // namespace qelt::screens
