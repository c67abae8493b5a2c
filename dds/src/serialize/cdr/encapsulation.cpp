/*
 * Reads a payload's header through the inline check first, and only on refusal works out whether
 * it was too short or named an unaccepted identifier.
 */
#include "serialize/cdr/encapsulation.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<Encapsulation> read_encapsulation(std::span<const std::uint8_t> payload) {
  if (auto known = known_encapsulation(payload)) return *known;
  if (payload.size() < kEncapsulationHeaderSize) return insufficient_data();
  return tl::unexpected(SerializeError::invalid_encapsulation(
      load_value<std::uint16_t>(payload.data(), needs_swap(false))));
}

}  // namespace zorvane::serialize::cdr
