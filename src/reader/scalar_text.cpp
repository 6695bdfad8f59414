#include "reader/scalar_text.h"

#include <optional>

#include "base/hex.h"

namespace qelt::reader {
namespace {

// The value of the digits hexadecimal digits at p, moving p past them; or
// nullopt, leaving p, when there are fewer.
std::optional<std::uint32_t> read_hex(const char*& p, const char* end,
                                      int digits) {
  if (end - p < digits) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = base::hex_digit_value(p[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  p += digits;
  return value;
}

bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xd800 && unit <= 0xdbff;
}

bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

// "\u" escapes are UTF-16 units, as JSON writes them: a high surrogate
// followed by an escaped low one is one character from U+10000 up. A lone
// surrogate, or a pair in the wrong order, stays refused.
bool append_unit_escape(const char*& p, const char* end, std::string& out) {
  const auto unit = read_hex(p, end, 4);
  if (!unit) return false;
  if (!is_high_surrogate(*unit)) return append_utf8(out, *unit);
  const char* q = p;
  if (end - q < 2 || q[0] != '\\' || q[1] != 'u') return false;
  q += 2;
  const auto low = read_hex(q, end, 4);
  if (!low || !is_low_surrogate(*low)) return false;
  p = q;
  return append_utf8(out, 0x10000 + ((*unit - 0xd800) << 10) + (*low - 0xdc00));
}

bool append_hex_escape(const char*& p, const char* end, int digits,
                       std::string& out) {
  const auto code_point = read_hex(p, end, digits);
  return code_point && append_utf8(out, *code_point);
}

// The escapes that stand for one fixed text; nullptr for the others.
const char* fixed_escape(char letter) {
  switch (letter) {
    case '0':
      return "\0";
    case 'a':
      return "\a";
    case 'b':
      return "\b";
    case 't':
    case '\t':
      return "\t";
    case 'n':
      return "\n";
    case 'v':
      return "\v";
    case 'f':
      return "\f";
    case 'r':
      return "\r";
    case 'e':
      return "\x1b";
    case ' ':
      return " ";
    case '"':
      return "\"";
    case '/':
      return "/";
    case '\\':
      return "\\";
    case 'N':
      return "\xc2\x85";
    case '_':
      return "\xc2\xa0";
    case 'L':
      return "\xe2\x80\xa8";
    case 'P':
      return "\xe2\x80\xa9";
    default:
      return nullptr;
  }
}

}  // namespace

bool append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  } else if (code_point < 0x10000) {
    if (code_point >= 0xd800 && code_point <= 0xdfff) return false;
    out.push_back(static_cast<char>(0xe0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  } else if (code_point <= 0x10ffff) {
    out.push_back(static_cast<char>(0xf0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
  } else {
    return false;
  }
  return true;
}

bool append_escape(const char*& p, const char* end, std::string& out) {
  if (p == end) return false;
  const char letter = *p++;
  switch (letter) {
    case 'x':
      return append_hex_escape(p, end, 2, out);
    case 'u':
      return append_unit_escape(p, end, out);
    case 'U':
      return append_hex_escape(p, end, 8, out);
    default:
      break;
  }
  const char* text = fixed_escape(letter);
  if (text == nullptr) return false;
  if (letter == '0') {
    out.push_back('\0');
  } else {
    out.append(text);
  }
  return true;
}

void trim_trailing_blanks(std::string& out, std::size_t floor) {
  std::size_t size = out.size();
  while (size > floor && (out[size - 1] == ' ' || out[size - 1] == '\t')) {
    --size;
  }
  out.resize(size);
}

void append_folded_break(std::string& out, std::size_t empty_lines) {
  if (empty_lines == 0) {
    out.push_back(' ');
  } else {
    out.append(empty_lines, '\n');
  }
}

void BlockScalarText::add_line(std::string_view content) {
  const bool spaced =
      !content.empty() && (content.front() == ' ' || content.front() == '\t');
  if (!any_line_) {
    out_.append(empty_lines_, '\n');
  } else if (folded_ && !last_spaced_ && !spaced) {
    // Between two lines of plain text the break folds away.
    append_folded_break(out_, empty_lines_);
  } else {
    out_.append(empty_lines_ + 1, '\n');
  }
  out_.append(content);
  any_line_ = true;
  last_spaced_ = spaced;
  empty_lines_ = 0;
}

void BlockScalarText::finish(Chomping chomping) {
  switch (chomping) {
    case Chomping::strip:
      break;
    case Chomping::clip:
      if (any_line_ && last_broken_) out_.push_back('\n');
      break;
    case Chomping::keep:
      if (any_line_ && last_broken_) out_.push_back('\n');
      out_.append(empty_lines_, '\n');
      break;
  }
}

}  // namespace qelt::reader
