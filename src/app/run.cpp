#include "app/run.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/gather.h"
#include "app/print_matches.h"
#include "app/search.h"
#include "base/fatal_stop.h"
#include "base/standard_output.h"
#include "base/utf8.h"
#include "document/match.h"
#include "pipin/pump.h"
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
      base::stop_composed(base::Failure(base::FailureKind::invalid_utf8,
                                        "an argument is not valid UTF-8"));
    }
    decoded.push_back(text);
  }
  return decoded;
}

// Enough buffers that pieces in flight never wait for fresh memory.
pipin::PumpOptions pump_options(std::size_t threads) {
  pipin::PumpOptions options;
  options.pooled_buffers = 2 * threads + options.queued_pieces + 2;
  return options;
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
    base::stop_fixed(base::FailureKind::bad_arguments,
                     "invalid parameter. Type qelt for help");
  }
  const std::string_view search_value = args[1];
  const std::string_view node_path =
      args.size() == 3 ? args[2] : default_node_path;

  const std::uint32_t attempt_limit = read_attempt_limit();
  const std::size_t threads = read_thread_count();
  if (!input_may_come(attempt_limit)) {
    base::stop_fixed(base::FailureKind::no_data,
                     "you must send data using pipe. Type qelt for help");
  }

  // Documents are loaded and matched while later input still arrives: only
  // the matches' text stays in memory, and a fault anywhere in the stream
  // still prints nothing.
  pipin::PieceSource source = pipin::start_pump(pump_options(threads));
  const SearchQuery query{document::split_node_path(node_path), search_value};
  const SearchOutcome outcome =
      search_input(source, query, threads, processors_at_hand());
  if (outcome.failure) base::stop_composed(*outcome.failure);
  if (!outcome.data_arrived) {
    base::stop_fixed(base::FailureKind::no_data,
                     "you must send data using pipe. Type qelt for help");
  }
  if (outcome.matches.empty()) {
    base::stop_fixed(base::FailureKind::no_match,
                     "no match found for specified pattern");
  }
  print_rendered(outcome.matches);
}

}  // namespace qelt::app
