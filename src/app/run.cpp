#include "app/run.h"

#include <string_view>
#include <vector>

#include "app/gather.h"
#include "base/fatal_stop.h"
#include "base/utf8.h"
#include "screens/failure.h"
#include "screens/help.h"

namespace qelt::app {
namespace {

std::vector<std::string_view> decode_arguments(
    std::span<char* const> arguments) {
  std::vector<std::string_view> decoded;
  decoded.reserve(arguments.size());
  for (const char* argument : arguments) {
    const std::string_view text(argument);
    if (!base::is_valid_utf8(text)) {
      base::stop_composed("an argument is not valid UTF-8");
    }
    decoded.push_back(text);
  }
  return decoded;
}

}  // namespace

void run(std::span<char* const> arguments) {
  // Nothing comes before the hook: even argument decoding reports through it.
  base::install_failure_hook(&screens::failure_hook);

  const std::vector<std::string_view> args = decode_arguments(arguments);
  if (args.size() == 1) {
    screens::print_help();
    return;
  }
  if (args.size() != 2 && args.size() != 3) {
    base::stop_fixed("invalid parameter. Type qelt for help");
  }
  [[maybe_unused]] const std::string_view search_value = args[1];
  [[maybe_unused]] const std::string_view node_path =
      args.size() == 3 ? args[2] : default_node_path;

  const std::uint32_t attempt_limit = read_attempt_limit();
  const GatheredInput gathered = gather_input(attempt_limit);
  if (!gathered.data_arrived) {
    base::stop_fixed("you must send data using pipe. Type qelt for help");
  }
  // Loading, matching and printing follow here.
}

}  // namespace qelt::app
