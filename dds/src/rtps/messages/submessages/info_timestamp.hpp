#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::messages::submessages {

// The source time of the submessages that follow. Held as on the wire: seconds since the Unix
// epoch (unsigned, so times after 2038 stay valid) and a binary fraction. A received INFO_TS
// with I set may carry no time.
struct InfoTimestamp {
  std::optional<types::RtpsTime> timestamp;

  static constexpr std::uint8_t kId = INFO_TS;

  // Seconds are the low 32 bits of the seconds since the epoch, the fraction floor(ns x 2^32 /
  // 10^9).
  static InfoTimestamp at(std::chrono::nanoseconds since_epoch);

  // Eight bytes, or with I set fewer, which give no time.
  static RtpsResult<InfoTimestamp> read_from(const SubmessageHeader& header,
                                             std::span<const std::uint8_t> body);
  // The writer always writes the eight bytes (zeros when no time is held).
  std::size_t wire_size() const { return 8; }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const InfoTimestamp&, const InfoTimestamp&) = default;
};

// Nanoseconds of a binary fraction, floor(fraction x 10^9 / 2^32), and back,
// floor(ns x 2^32 / 10^9). Inline: every INFO_TS received asks both.
inline std::uint32_t fraction_to_nanos(std::uint32_t fraction) {
  return static_cast<std::uint32_t>((std::uint64_t{fraction} * 1'000'000'000u) >> 32);
}
inline std::uint32_t nanos_to_fraction_floor(std::uint32_t nanos) {
  return static_cast<std::uint32_t>((std::uint64_t{nanos} << 32) / 1'000'000'000u);
}

}  // namespace zorvane::rtps::messages::submessages
