#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>  // declares std::hash

namespace zorvane::types {

// The 12 bytes shared by the GUIDs of all entities of one participant. An array of bytes with
// a type of its own, so that it can be hashed and overloaded on.
struct GuidPrefix : std::array<std::uint8_t, 12> {
  // Two word compares, not a call of memcmp.
  friend constexpr bool operator==(const GuidPrefix& a, const GuidPrefix& b) {
    using Words = std::array<std::uint32_t, 3>;
    const auto x = std::bit_cast<Words>(static_cast<const std::array<std::uint8_t, 12>&>(a));
    const auto y = std::bit_cast<Words>(static_cast<const std::array<std::uint8_t, 12>&>(b));
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2])) == 0;
  }
  friend std::strong_ordering operator<=>(const GuidPrefix&, const GuidPrefix&) = default;
};

// A new prefix for a participant: the vendor id, then a hash of the real-time clock, the process
// id and an address on the calling thread's stack, then two bytes of the clock. Prefixes made in
// one process differ through the time and the stack address.
GuidPrefix generate_guid_prefix();

// Diagnostic form: the bytes as a bracketed list of decimal numbers.
std::string debug_string(const GuidPrefix& prefix);

}  // namespace zorvane::types

template <>
struct std::hash<zorvane::types::GuidPrefix> {
  std::size_t operator()(const zorvane::types::GuidPrefix& p) const noexcept;
};
