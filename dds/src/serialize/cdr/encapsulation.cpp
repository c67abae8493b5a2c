#include "serialize/cdr/encapsulation.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<Encapsulation> read_encapsulation(std::span<const std::uint8_t> payload) {
  if (auto known = known_encapsulation(payload)) return *known;
  if (payload.size() < kEncapsulationHeaderSize) return insufficient_data();
  return tl::unexpected(SerializeError::invalid_encapsulation(
      static_cast<std::uint16_t>((payload[0] << 8) | payload[1])));
}

}  // namespace zorvane::serialize::cdr
