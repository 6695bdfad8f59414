// Where written text goes: the writer and the styled-text renderer append
// pieces to a TextSink; OutputBuffer is the in-memory one the program uses.
#pragma once

#include <string>
#include <string_view>

namespace qelt::base {

class TextSink {
 public:
  virtual ~TextSink() = default;
  /// Appends piece, or refuses it and keeps what it holds.
  [[nodiscard]] virtual bool append(std::string_view piece) = 0;
};

class OutputBuffer final : public TextSink {
 public:
  [[nodiscard]] bool append(std::string_view piece) override {
    text_.append(piece);
    return true;
  }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] std::string& text() { return text_; }

 private:
  std::string text_;
};

}  // namespace qelt::base
