#include "app/run.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/gather.h"
#include "app/print_matches.h"
#include "base/fatal_stop.h"
#include "base/standard_output.h"
#include "base/utf8.h"
#include "document/loader.h"
#include "document/match.h"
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

// Alone, these are the options every user tries first; anywhere else they
// are search values or paths, and no Kubernetes name begins with "-".
bool is_help_option(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}

}  // namespace

void run(std::span<char* const> arguments) {
  // Nothing comes before the hook: even argument decoding reports through it.
  base::install_failure_hook(&screens::failure_hook);

  const std::vector<std::string_view> args = decode_arguments(arguments);
  if (args.size() == 1 || (args.size() == 2 && is_help_option(args[1]))) {
    screens::print_help();
    return;
  }
  if (args.size() == 2 && args[1] == "--version") {
    base::print_or_stop("qelt " + std::string(screens::program_version) + "\n");
    return;
  }
  if (args.size() != 2 && args.size() != 3) {
    base::stop_fixed("invalid parameter. Type qelt for help");
  }
  const std::string_view search_value = args[1];
  const std::string_view node_path =
      args.size() == 3 ? args[2] : default_node_path;

  const std::uint32_t attempt_limit = read_attempt_limit();
  const GatheredInput gathered = gather_input(attempt_limit);
  if (!gathered.data_arrived) {
    base::stop_fixed("you must send data using pipe. Type qelt for help");
  }

  // Loading and matching go together: a document that does not match is
  // dropped as soon as it has been tested, so only the matches stay in
  // memory, and a fault anywhere in the stream still prints nothing.
  const document::LoadResult matched =
      document::load_matches(gathered.view(), node_path, search_value);
  if (!matched.ok()) {
    const document::LoadFailure& failure = matched.failure();
    base::stop_composed(
        "malformed input at line " + std::to_string(failure.line) +
        ", column " + std::to_string(failure.column) + ": " + failure.message);
  }
  if (matched.documents().empty()) {
    base::stop_fixed("no match found for specified pattern");
  }
  print_matches(matched.documents().roots(),
                output_budget(gathered.view().size()));
}

}  // namespace qelt::app
