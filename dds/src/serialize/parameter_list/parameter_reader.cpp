/*
 * Implements the bounds-checked cursor over one parameter value and the two conversions of its
 * bytes to text. The integer reads share one template, which advances the position only after its
 * size check passes.
 */
#include <algorithm>

#include <fmt/format.h>

#include "common/utf.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/parameter_list/parameter_reader_internal.hpp"

namespace zorvane::serialize::parameter_list {

namespace {

template <class T>
TextResult<T> read_at(std::span<const std::uint8_t> bytes, std::size_t& pos, bool big_endian,
                      std::string_view name) {
  // Cannot wrap, because every move of the position stops at or before the end.
  const std::size_t remaining = bytes.size() - pos;
  if (remaining < sizeof(T)) {
    return tl::unexpected(fmt::format("insufficient data for {}: need {} bytes, have {}", name,
                                      sizeof(T), remaining));
  }
  T value = serialize::load_value<T>(bytes.data() + pos, serialize::needs_swap(!big_endian));
  pos += sizeof(T);
  return value;
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TextResult<std::uint16_t> ParameterReader::read_u16() {
  return read_at<std::uint16_t>(bytes_, pos_, big_endian_, "u16");
}

TextResult<std::uint32_t> ParameterReader::read_u32() {
  return read_at<std::uint32_t>(bytes_, pos_, big_endian_, "u32");
}

TextResult<std::int32_t> ParameterReader::read_i32() {
  return read_at<std::int32_t>(bytes_, pos_, big_endian_, "i32");
}

// The span views the reader's own input without copying, so it must not outlive those bytes.
TextResult<std::span<const std::uint8_t>> ParameterReader::read_bytes(std::size_t n) {
  if (remaining() < n) {
    return tl::unexpected(fmt::format("insufficient data for {} bytes, have {}", n, remaining()));
  }
  auto out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

// In a 7-byte value, position 5 rounds up to 8 and is clamped to 7.
void ParameterReader::align4() { pos_ = std::min((pos_ + 3) & ~std::size_t{3}, bytes_.size()); }

std::string plain_text(std::span<const std::uint8_t> bytes) {
  // Without a zero byte the search ends at `bytes.end()`, so the whole input is converted.
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return common::lossy_utf8(as_chars(bytes.first(static_cast<std::size_t>(end - bytes.begin()))));
}

// Inner zeros stay, unlike in `plain_text`: the bytes a, 0, b, 0, 0 keep their first three.
std::string property_text(std::span<const std::uint8_t> bytes) {
  std::string text = common::lossy_utf8(as_chars(bytes));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace zorvane::serialize::parameter_list
