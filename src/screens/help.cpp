#include "screens/help.h"

namespace qelt::screens {

void print_help() {}

}  // namespace qelt::screens
