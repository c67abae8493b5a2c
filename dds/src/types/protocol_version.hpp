#pragma once

#include <cstdint>

namespace zorvane::types {

// The RTPS protocol version of a message or of participant data: two bytes, major first.
struct ProtocolVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;

  friend bool operator==(const ProtocolVersion&, const ProtocolVersion&) = default;
};

// The version this implementation speaks.
inline constexpr ProtocolVersion kProtocolVersion{2, 5};

}  // namespace zorvane::types
