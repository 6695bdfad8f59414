#include "screens/failure.h"

namespace qelt::screens {

void failure_hook(const base::FatalStop& /*stop*/) {}

}  // namespace qelt::screens
