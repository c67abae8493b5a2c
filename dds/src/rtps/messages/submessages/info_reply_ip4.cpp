/*
 * Reads and writes INFO_REPLY_IP4 as one or two address and port pairs of 8 bytes each, and widens
 * such a pair to a general locator. The M flag selects the second pair on reading, the optional's
 * state on writing.
 */
#include "rtps/messages/submessages/info_reply_ip4.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

namespace {

LocatorUdpV4 read_pair(BodyReader& in) {
  LocatorUdpV4 pair;
  pair.address = in.u32();
  pair.port = in.u32();
  return pair;
}

void write_pair(BodyWriter& out, const LocatorUdpV4& pair) {
  out.u32(pair.address);
  out.u32(pair.port);
}

}  // namespace

types::Locator LocatorUdpV4::to_locator() const {
  return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, address, port);
}

RtpsResult<InfoReplyIp4> InfoReplyIp4::read_from(const SubmessageHeader& header,
                                                 std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  InfoReplyIp4 out;
  out.unicast_locator = read_pair(in);
  // With M clear the optional stays disengaged, so write_to puts out 8 bytes.
  if (header.has_flag(kMulticastFlag)) out.multicast_locator = read_pair(in);
  // One check after the reads covers both pairs, so a body with M set but only 8 bytes is refused.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  return out;
}

void InfoReplyIp4::write_to(BodyWriter& out) const {
  write_pair(out, unicast_locator);
  if (multicast_locator) write_pair(out, *multicast_locator);
}

}  // namespace zorvane::rtps::messages::submessages
