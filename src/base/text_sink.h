// Where written text goes: the writer and the styled-text renderer append
// pieces to a TextSink; OutputBuffer is the in-memory one the program uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace qelt::base {

class TextSink {
 public:
  virtual ~TextSink() = default;

  /// Appends piece, or refuses it and keeps what it holds. A piece that
  /// fits the room the sink has opened is copied there in place, without
  /// a call; any other goes to append_beyond_room.
  [[nodiscard]] bool append(std::string_view piece) {
    if (piece.size() <= static_cast<std::size_t>(room_end_ - room_)) {
      if (!piece.empty()) std::memcpy(room_, piece.data(), piece.size());
      room_ += piece.size();
      return true;
    }
    return append_beyond_room(piece);
  }

  /// The start of the room when it has at least size bytes, or null. The
  /// caller may write there, and appends what it wrote with keep_written.
  [[nodiscard]] char* room_for(std::size_t size) const {
    return size <= static_cast<std::size_t>(room_end_ - room_) ? room_
                                                               : nullptr;
  }
  /// Appends the bytes written from room_for's start up to end.
  void keep_written(char* end) { room_ = end; }

  /// Appends the first count bytes of padded as append does; while the
  /// room holds the whole of padded, all of it is copied, one copy of a
  /// size known when compiling, and the bytes past count are written over
  /// by what comes next.
  template <std::size_t N>
  [[nodiscard]] bool append_padded(const std::array<char, N>& padded,
                                   std::size_t count) {
    if (N <= static_cast<std::size_t>(room_end_ - room_)) {
      std::memcpy(room_, padded.data(), N);
      room_ += count;
      return true;
    }
    return append_beyond_room({padded.data(), count});
  }

 protected:
  /// Appends a piece that append or append_padded did not copy into the
  /// room (it may still fit there), or refuses it and keeps what it holds.
  [[nodiscard]] virtual bool append_beyond_room(std::string_view piece) = 0;

  /// Where append writes next, and the end of the room it may fill there:
  /// every byte of it must be one the sink can take, and any byte past
  /// what it holds may be written and later written over. None at first.
  [[nodiscard]] char* room() const { return room_; }
  [[nodiscard]] char* room_end() const { return room_end_; }
  void set_room(char* begin, char* end) {
    room_ = begin;
    room_end_ = end;
  }

 private:
  char* room_ = nullptr;
  char* room_end_ = nullptr;
};

class OutputBuffer final : public TextSink {
 public:
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] std::string& text() { return text_; }

 private:
  [[nodiscard]] bool append_beyond_room(std::string_view piece) override {
    text_.append(piece);
    return true;
  }

  std::string text_;
};

}  // namespace qelt::base
