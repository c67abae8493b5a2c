#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "serialize/byte_order.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// What the 4-byte encapsulation header of a payload says about its body.
struct Encapsulation {
  std::uint16_t id;
  bool little_endian;
  bool xcdr2;

  friend bool operator==(const Encapsulation&, const Encapsulation&) = default;
};

// Parses the header of the generic payload reader: `InsufficientData` for fewer than 4 bytes,
// `InvalidEncapsulation` for identifiers other than 0-3 and 6-11. The options are ignored.
SerializeResult<Encapsulation> read_encapsulation(std::span<const std::uint8_t> payload);

// The same header when `read_encapsulation` accepts it, else none. Inline: every sample read
// asks.
inline std::optional<Encapsulation> known_encapsulation(std::span<const std::uint8_t> payload) {
  if (payload.size() < kEncapsulationHeaderSize) return std::nullopt;
  // The identifier is big-endian whatever the body's order.
  const auto id = load_value<std::uint16_t>(payload.data(), needs_swap(false));
  const bool xcdr2 = id >= kCdr2Be && id <= kPlCdr2Le;
  if (id > kPlCdrLe && !xcdr2) return std::nullopt;
  return Encapsulation{id, (id & 1) != 0, xcdr2};
}

}  // namespace zorvane::serialize::cdr
