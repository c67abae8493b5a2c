#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serialize/error.hpp"

namespace zorvane::serialize::cdr::test {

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

// "ok", or the display text of the error: readable gtest failures without a printer.
template <class T>
std::string error_text(const SerializeResult<T>& result) {
  return result ? std::string("ok") : result.error().to_string();
}

// The error text of a read past the end of the input.
inline constexpr const char* kShort = "Insufficient data for operation";

// Builds stream bytes in one byte order; padding is written explicitly by the test.
class Bytes {
 public:
  explicit Bytes(bool little_endian = true) : little_(little_endian) {}

  Bytes& u8(std::uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return put(v, 2); }
  Bytes& u32(std::uint32_t v) { return put(v, 4); }
  Bytes& u64(std::uint64_t v) { return put(v, 8); }
  Bytes& raw(std::initializer_list<std::uint8_t> bytes) {
    data_.insert(data_.end(), bytes);
    return *this;
  }
  Bytes& text(std::string_view s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    data_.insert(data_.end(), n, 0);
    return *this;
  }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  Bytes& put(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
      int shift = little_ ? 8 * i : 8 * (width - 1 - i);
      data_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return *this;
  }

  bool little_;
  std::vector<std::uint8_t> data_;
};

}  // namespace zorvane::serialize::cdr::test
