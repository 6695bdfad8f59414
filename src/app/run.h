// The run sequence: the one straight path the main thread takes from the
// command line to the printed matches. Called by main; returns on success
// only, every failure leaves as a fatal stop.
#pragma once

#include <span>
#include <string_view>

namespace qelt::app {

inline constexpr std::string_view default_node_path = "metadata.name";

void run(std::span<char* const> arguments);

}  // namespace qelt::app
