// The help screen, printed when qelt is started without arguments; its
// header and usage block also serve the failure screen.
#pragma once

namespace qelt::screens {

void print_help();

}  // namespace qelt::screens
