/*
 * Checks the four-byte header of the older participant payload, picks the list's byte order from
 * it and hands the rest to the legacy list reader.
 */
#include "rtps/builtin/data/legacy_participant_data.hpp"

#include <fmt/format.h>

namespace zorvane::rtps::builtin::data {

namespace {

constexpr std::uint16_t kLegacyBigEndian = 2;
constexpr std::uint16_t kLegacyLittleEndian = 3;

}  // namespace

RtpsResult<zorvane::builtin::parameter_list::LegacyParameterList> parse_legacy_participant_data(
    std::span<const std::uint8_t> payload) {
  // Guards the two byte reads and the subspan below, which on exactly four bytes yields an empty
  // list.
  if (payload.size() <= 3) {
    return rtps_fail(RtpsErrorCode::DeserializationError, "Buffer too short for participant data");
  }
  // Bytes 03 00 give kind 3, whereas a standard PL_CDR little-endian header, 00 03, gives 0x300
  // and is rejected.
  const auto kind = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
  if (kind != kLegacyBigEndian && kind != kLegacyLittleEndian) {
    return rtps_fail(RtpsErrorCode::DeserializationError,
                     fmt::format("Invalid encapsulation kind: 0x{:X}", kind));
  }
  auto list = zorvane::builtin::parameter_list::read_legacy_parameter_list(
      payload.subspan(4), kind == kLegacyBigEndian);
  if (!list) {
    return rtps_fail(RtpsErrorCode::DeserializationError,
                     "Failed to deserialize parameter list: " + list.error().to_string());
  }
  return std::move(*list);
}

}  // namespace zorvane::rtps::builtin::data
