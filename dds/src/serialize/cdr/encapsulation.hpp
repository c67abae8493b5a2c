#pragma once

#include <cstdint>
#include <span>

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

}  // namespace zorvane::serialize::cdr
