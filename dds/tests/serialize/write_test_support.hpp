#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvane::serialize::test {

// Bytes as lower-case hex pairs separated by blanks ("01 00 3f"), so that a failed
// comparison shows where the output differs.
inline std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

}  // namespace zorvane::serialize::test
