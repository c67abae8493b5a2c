#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>  // declares std::hash

namespace zorvane::types {

// The 12 bytes shared by the GUIDs of all entities of one participant. An array of bytes with
// a type of its own, so that it can be hashed and overloaded on.
struct GuidPrefix : std::array<std::uint8_t, 12> {
  friend bool operator==(const GuidPrefix&, const GuidPrefix&) = default;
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
