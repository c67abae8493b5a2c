#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "serialize/byte_cursor.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/error.hpp"

namespace zorvane::types {

// 32-bit words of RTPS submessage elements in the byte order of the submessage, given as its
// endianness flag (true: little-endian). A "stream" is the span of bytes not yet read; reading
// moves its front past what was read and leaves it unchanged on failure.

// One unsigned 32-bit value from the start of `bytes` (counts and fragment numbers); fails with
// the end-of-input error when fewer than 4 bytes are there.
inline serialize::SerializeResult<std::uint32_t> read_endian_u32(
    std::span<const std::uint8_t> bytes, bool little_endian) {
  return serialize::ByteCursor(bytes, little_endian).read<std::uint32_t>();
}

inline serialize::SerializeResult<std::uint32_t> take_endian_u32(
    std::span<const std::uint8_t>& stream, bool little_endian) {
  auto value = read_endian_u32(stream, little_endian);
  if (value) stream = stream.subspan(4);
  return value;
}

// Stores `value` at `out` (4 bytes, no alignment needed).
inline void store_endian_u32(std::uint8_t* out, std::uint32_t value, bool little_endian) {
  serialize::store_value(out, value, serialize::needs_swap(little_endian));
}

inline void append_endian_u32(std::vector<std::uint8_t>& out, std::uint32_t value,
                              bool little_endian) {
  std::size_t at = out.size();
  out.resize(at + 4);
  store_endian_u32(out.data() + at, value, little_endian);
}

}  // namespace zorvane::types
