/*
 * Turns hex text into bytes for tests, skipping blanks between pairs.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::xtypes::test {

// "f1 51 00" (any case, blanks between pairs) into bytes.
inline std::vector<std::uint8_t> from_hex(std::string_view text) {
  auto digit = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return static_cast<std::uint8_t>(c - 'A' + 10);
  };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // The high digit comes first: "f1" gives 15 << 4 | 1, or 0xF1. Both digits must be present and
    // adjacent, since text[i + 1] is read unchecked.
    out.push_back(static_cast<std::uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
    i += 2;
  }
  return out;
}

}  // namespace zorvane::xtypes::test
