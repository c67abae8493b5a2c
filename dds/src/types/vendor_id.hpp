#pragma once

#include <array>
#include <cstdint>

namespace zorvane::types {

using VendorId = std::array<std::uint8_t, 2>;

// This implementation's vendor id: the first two bytes of every GUID prefix it makes, and the
// vendor id of its RTPS headers and participant data.
inline constexpr VendorId kVendorId{0x01, 0xF0};

}  // namespace zorvane::types
