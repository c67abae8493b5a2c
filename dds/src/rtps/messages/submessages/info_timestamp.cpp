/*
 * Converts between nanoseconds since the epoch, the held RTPS time and the eight bytes of INFO_TS.
 */
#include "rtps/messages/submessages/info_timestamp.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

InfoTimestamp InfoTimestamp::at(std::chrono::nanoseconds since_epoch) {
  const auto count = since_epoch.count();
  // Division truncates toward zero, so negative counts need their own floor to keep nanos in 0 to
  // 999,999,999. For -1 the result is 0 - 1 = -1 seconds, leaving 999,999,999 ns.
  const std::int64_t seconds = count >= 0 ? count / 1'000'000'000 : (count + 1) / 1'000'000'000 - 1;
  const auto nanos = static_cast<std::uint32_t>(count - seconds * 1'000'000'000);
  return {types::RtpsTime{static_cast<std::uint32_t>(seconds), nanos_to_fraction_floor(nanos)}};
}

RtpsResult<InfoTimestamp> InfoTimestamp::read_from(const SubmessageHeader& header,
                                                   std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  if (header.has_flag(kInvalidateFlag) && body.size() < 8) return InfoTimestamp{};
  BodyReader in(body, header.is_little_endian());
  types::RtpsTime time;
  time.seconds = in.u32();
  time.fraction = in.u32();
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  return InfoTimestamp{time};
}

void InfoTimestamp::write_to(BodyWriter& out) const {
  const types::RtpsTime time = timestamp.value_or(types::RtpsTime{});
  out.u32(time.seconds);
  out.u32(time.fraction);
}

}  // namespace zorvane::rtps::messages::submessages
