// The main() of a fuzz target outside libFuzzer: replays each file named on
// the command line, or each file of each directory named there, through
// LLVMFuzzerTestOneInput. Under ctest every target replays its corpus so
// that the targets build and their inputs keep passing; a crash file given
// by hand reproduces a fuzzer's finding. Exit status 77 when there was
// nothing to replay (the test then counts as skipped). Each input goes
// through twice: with the scans of 16 and 8 bytes at a time, then byte at a
// time, so that both paths keep passing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/wide_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size);

namespace {

constexpr int nothing_replayed = 77;

std::vector<std::filesystem::path> inputs_of(const char* argument) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  std::error_code error;
  if (fs::is_directory(argument, error)) {
    for (const auto& entry : fs::directory_iterator(argument, error)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
  } else if (fs::is_regular_file(argument, error)) {
    inputs.emplace_back(argument);
  } else {
    std::fprintf(stderr, "replay: no input at %s\n", argument);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& path : inputs_of(argv[i])) {
      // Exactly the input's size, so that reading past its end is an
      // error under AddressSanitizer, as under libFuzzer.
      std::vector<std::uint8_t> data(std::filesystem::file_size(path));
      std::ifstream in(path, std::ios::binary);
      in.read(reinterpret_cast<char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
      if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return 2;
      }
      for (const auto scans :
           {qelt::base::WideScans::on, qelt::base::WideScans::off}) {
        qelt::base::set_wide_scans(scans);
        LLVMFuzzerTestOneInput(data.data(), data.size());
      }
      qelt::base::set_wide_scans(qelt::base::WideScans::on);
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return replayed == 0 ? nothing_replayed : 0;
}
