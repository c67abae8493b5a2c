#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zorvane::serialize {

inline constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

// True when values of a body in the given byte order must be reversed on this host.
constexpr bool needs_swap(bool little_endian) { return little_endian != kHostLittleEndian; }

template <std::size_t Width>
struct UintOfWidth;
template <>
struct UintOfWidth<1> {
  using type = std::uint8_t;
};
template <>
struct UintOfWidth<2> {
  using type = std::uint16_t;
};
template <>
struct UintOfWidth<4> {
  using type = std::uint32_t;
};
template <>
struct UintOfWidth<8> {
  using type = std::uint64_t;
};

template <class U>
constexpr U byte_swap(U v) {
  if constexpr (sizeof(U) == 1) {
    return v;
  } else if constexpr (sizeof(U) == 2) {
    return __builtin_bswap16(v);
  } else if constexpr (sizeof(U) == 4) {
    return __builtin_bswap32(v);
  } else {
    return __builtin_bswap64(v);
  }
}

// Reverses the bytes of each `Width`-byte value in `bytes`, whose size is a multiple of it.
template <std::size_t Width>
void reverse_each_of(std::span<std::uint8_t> bytes) {
  using U = typename UintOfWidth<Width>::type;
  for (std::size_t at = 0; at + Width <= bytes.size(); at += Width) {
    U v;
    std::memcpy(&v, bytes.data() + at, Width);
    v = byte_swap(v);
    std::memcpy(bytes.data() + at, &v, Width);
  }
}

// The same for a width known at run time: 2, 4 or 8 (1 changes nothing).
inline void reverse_each(std::span<std::uint8_t> bytes, std::size_t width) {
  switch (width) {
    case 2:
      reverse_each_of<2>(bytes);
      return;
    case 4:
      reverse_each_of<4>(bytes);
      return;
    case 8:
      reverse_each_of<8>(bytes);
      return;
    default:
      return;
  }
}

// Reads a value of T from `sizeof(T)` bytes at `p` (no alignment needed), reversed when `swap`.
template <class T>
T load_value(const std::uint8_t* p, bool swap) {
  using U = typename UintOfWidth<sizeof(T)>::type;
  U raw;
  std::memcpy(&raw, p, sizeof raw);
  if (swap) raw = byte_swap(raw);
  return std::bit_cast<T>(raw);
}

// Writes `v` into `sizeof(T)` bytes at `p` (no alignment needed), reversed when `swap`.
template <class T>
void store_value(std::uint8_t* p, T v, bool swap) {
  using U = typename UintOfWidth<sizeof(T)>::type;
  U raw = std::bit_cast<U>(v);
  if (swap) raw = byte_swap(raw);
  std::memcpy(p, &raw, sizeof raw);
}

}  // namespace zorvane::serialize
