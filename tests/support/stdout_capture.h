// Points descriptor 1 at a temporary file (or at another file, such as
// /dev/full for a write that fails, opened in another mode, such as "r" for
// an output open for reading only) for one test, and gives back what was
// written there. For unit tests of code that prints.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace qelt::testing {

class StdoutCapture {
 public:
  explicit StdoutCapture(const char* path = nullptr, const char* mode = "w") {
    // The test's own buffered output must not land in the capture.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    file_ = path == nullptr ? std::tmpfile() : std::fopen(path, mode);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutCapture() {
    restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  /// Puts standard output back and gives everything written meanwhile.
  std::string finish() {
    restore();
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
      text.append(buffer, n);
    }
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace qelt::testing
