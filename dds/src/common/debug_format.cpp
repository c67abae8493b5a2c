#include "common/debug_format.hpp"

#include <fmt/format.h>

#include "common/utf.hpp"

namespace zorvane::common {

namespace {

// Appends `c` (one byte of UTF-8 text) with the escapes shared by string and character
// literals; `quote` is the delimiter that is escaped.
void append_escaped(std::string& out, char c, char quote) {
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\0':
      out += "\\0";
      return;
    default:
      break;
  }
  if (c == quote) {
    out.push_back('\\');
    out.push_back(c);
    return;
  }
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7f) {
    out += fmt::format("\\u{{{:x}}}", u);
  } else {
    out.push_back(c);
  }
}

}  // namespace

std::string quoted_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) append_escaped(out, c, '"');
  out.push_back('"');
  return out;
}

std::string quoted_char_literal(char32_t c) {
  std::string out = "'";
  if (c < 0x80) {
    append_escaped(out, static_cast<char>(c), '\'');
  } else {
    append_utf8(out, c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace zorvane::common
