#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvane::serialize::cdr {

// Representation identifiers of the 4-byte encapsulation header (always sent big-endian).
// The lowest bit selects a little-endian body.
inline constexpr std::uint16_t kCdrBe = 0x0000;
inline constexpr std::uint16_t kCdrLe = 0x0001;
inline constexpr std::uint16_t kPlCdrBe = 0x0002;
inline constexpr std::uint16_t kPlCdrLe = 0x0003;
inline constexpr std::uint16_t kCdr2Be = 0x0006;
inline constexpr std::uint16_t kCdr2Le = 0x0007;
inline constexpr std::uint16_t kDCdr2Be = 0x0008;
inline constexpr std::uint16_t kDCdr2Le = 0x0009;
inline constexpr std::uint16_t kPlCdr2Be = 0x000a;
inline constexpr std::uint16_t kPlCdr2Le = 0x000b;

inline constexpr std::size_t kEncapsulationHeaderSize = 4;

}  // namespace zorvane::serialize::cdr
