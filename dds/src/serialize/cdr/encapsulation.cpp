#include "serialize/cdr/encapsulation.hpp"

#include "serialize/cdr/representation_id.hpp"

namespace zorvane::serialize::cdr {

SerializeResult<Encapsulation> read_encapsulation(std::span<const std::uint8_t> payload) {
  if (payload.size() < kEncapsulationHeaderSize) return insufficient_data();
  // The identifier is big-endian whatever the body's order.
  auto id = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
  bool xcdr1 = id <= kPlCdrLe;
  bool xcdr2 = id >= kCdr2Be && id <= kPlCdr2Le;
  if (!xcdr1 && !xcdr2) return tl::unexpected(SerializeError::invalid_encapsulation(id));
  return Encapsulation{id, (id & 1) != 0, xcdr2};
}

}  // namespace zorvane::serialize::cdr
