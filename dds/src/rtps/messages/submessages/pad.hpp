/*
 * Represents PAD with the same size and write functions as the other kinds, but with nothing to
 * hold, write or compare.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"

namespace zorvane::rtps::messages::submessages {

// Padding; no body.
struct Pad {
  static constexpr std::uint8_t kId = PAD;

  std::size_t wire_size() const { return 0; }
  void write_to(BodyWriter&) const {}

  friend bool operator==(const Pad&, const Pad&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
