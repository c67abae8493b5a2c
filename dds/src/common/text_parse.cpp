/*
 * Text helpers for parsing: wording for integer errors, white space trimming and ASCII lowering.
 * Trimming decodes whole code points through next_code_point, so a multi-byte space is removed in
 * one piece.
 */
#include "common/text_parse.hpp"

#include "common/utf.hpp"

namespace zorvane::common {

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view describe(IntParseError error) {
  switch (error) {
    case IntParseError::Empty:
      return "cannot parse integer from empty string";
    case IntParseError::InvalidDigit:
      return "invalid digit found in string";
    case IntParseError::PosOverflow:
      return "number too large to fit in target type";
    case IntParseError::NegOverflow:
      return "number too small to fit in target type";
  }
  // Reached for a value outside the four enumerators, which a cast can produce; without it the
  // function would end with no return value.
  return "invalid digit found in string";
}

std::string_view trim_whitespace(std::string_view utf8) {
  // One forward pass: the start is the first non-space, the end follows the last one.
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t at = i;
    const char32_t c = common::next_code_point(utf8, i);
    if (is_unicode_whitespace(c)) continue;
    // begin equal to the size means no text was seen yet, since at is always smaller. For " a b "
    // begin becomes 1 and end 4, which keeps the inner space.
    if (begin == utf8.size()) begin = at;
    end = i;
  }
  if (begin >= end) return {};
  return utf8.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace zorvane::common
