#include "app/gather.h"

// Placeholder bodies; the line pump and polling loop replace them.
namespace qelt::app {

std::uint32_t read_attempt_limit() { return 1500; }

GatheredInput gather_input(std::uint32_t /*attempt_limit*/) { return {}; }

}  // namespace qelt::app
