/*
 * Decodes sequence numbers from received bytes, formats them for diagnostics and hashes them for
 * use as keys in unordered containers.
 */
#include "types/sequence_number.hpp"

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "types/endian_io.hpp"

namespace zorvane::types {

serialize::SerializeResult<SequenceNumber> SequenceNumber::read_from(
    std::span<const std::uint8_t>& stream, bool little_endian) {
  auto sn = read_from_slice(stream, little_endian);
  // Moves on only after a successful read, so a caller that gets the error still has its bytes.
  if (sn) stream = stream.subspan(8);
  return sn;
}

serialize::SerializeResult<SequenceNumber> SequenceNumber::read_from_slice(
    std::span<const std::uint8_t> bytes, bool little_endian) {
  // This check covers both words, which is why the two reads below are dereferenced untested.
  // Little-endian 00 00 00 00 01 00 00 00 gives high 0, low 1.
  if (bytes.size() < 8) return serialize::insufficient_data();
  return SequenceNumber{static_cast<std::int32_t>(*read_endian_u32(bytes, little_endian)),
                        *read_endian_u32(bytes.subspan(4), little_endian)};
}

std::string debug_string(const SequenceNumber& sn) {
  return fmt::format("SequenceNumber {{ high: {}, low: {} }}", sn.high, sn.low);
}

}  // namespace zorvane::types

std::size_t std::hash<zorvane::types::SequenceNumber>::operator()(
    const zorvane::types::SequenceNumber& sn) const noexcept {
  // Sequence numbers arrive from the network: keyed hash, not the identity.
  std::array<std::uint8_t, 8> bytes;
  // Both words go in whole, so equal numbers give equal bytes and hashes.
  zorvane::types::store_endian_u32(bytes.data(), static_cast<std::uint32_t>(sn.high), true);
  zorvane::types::store_endian_u32(bytes.data() + 4, sn.low, true);
  return zorvane::common::table_hash(bytes);
}
