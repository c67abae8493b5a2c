#pragma once

#include <cstddef>
#include <cstdint>

#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// A decoded XCDR2 member header.
struct EmHeader {
  std::uint32_t member_id;  // below 2^28
  std::uint32_t member_size;
  bool must_understand;
  std::uint32_t header_length;  // bytes before the value: 8 for length code 4, else 4

  friend bool operator==(const EmHeader&, const EmHeader&) = default;
};

// Decodes the EMHEADER at `position` of `bytes[0, length)` without moving anything; values in
// the stream order are reversed when `swap`. `InsufficientData` when fewer than 4 bytes remain,
// fewer than 8 for length codes 4 to 7, or when a size taken from the next word would carry the
// member past the end of the data (such sizes are never trusted further).
SerializeResult<EmHeader> parse_emheader(const std::uint8_t* bytes, std::size_t length,
                                         std::size_t position, bool swap);

}  // namespace zorvane::serialize::cdr
