// Whole-file reads for the tests and the test runners.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace qelt::testing {

/// The bytes of the file at path, or nullopt when it cannot be opened.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

}  // namespace qelt::testing
