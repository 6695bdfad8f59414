// The help screen, printed when qelt is started without arguments; its
// header and usage block also serve the failure screen. Each block is a list
// of prints, and each print is one write to standard output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "style/styled_text.h"

namespace qelt::screens {

inline constexpr std::string_view program_name = "Qelt";
// The project's version, given by the build (CMake's project version).
inline constexpr std::string_view program_version = QELT_VERSION;
inline constexpr std::string_view program_licence = "MIT";
inline constexpr std::string_view program_author = "o-Pemwick";

/// The texts of a block, one per write, for a given colouring.
using Prints = std::vector<std::string>;

/// The rendered label-and-value pair of a header item; the caller adds bold.
[[nodiscard]] std::string header_item(std::string_view label,
                                      std::string_view value,
                                      style::Color label_color,
                                      style::Color value_color, bool color_on);

[[nodiscard]] Prints header_prints(std::string_view name,
                                   std::string_view version,
                                   std::string_view licence,
                                   std::string_view author, bool color_on);
[[nodiscard]] Prints description_prints(bool color_on);
[[nodiscard]] Prints usage_prints(bool color_on);
[[nodiscard]] Prints examples_prints(bool color_on);
/// Header, description, usage block and examples block.
[[nodiscard]] Prints help_prints(bool color_on);

/// Writes each print in turn; a refused write is a composed stop and ends
/// the screen there.
void print_all(const Prints& prints);

// The printing forms, coloured by color_switch().
void print_header(std::string_view name, std::string_view version,
                  std::string_view licence, std::string_view author);
void print_usage();
void print_examples();
void print_help();

}  // namespace qelt::screens
