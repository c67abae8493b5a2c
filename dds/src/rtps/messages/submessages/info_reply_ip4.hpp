#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::messages::submessages {

// The compact UDPv4 locator of INFO_REPLY_IP4: the address as a 32-bit number (0x7f000001 is
// 127.0.0.1), then the port, both in the submessage's byte order.
struct LocatorUdpV4 {
  std::uint32_t address = 0;
  std::uint32_t port = 0;

  // The full UDPv4 locator.
  types::Locator to_locator() const;

  friend bool operator==(const LocatorUdpV4&, const LocatorUdpV4&) = default;
};

// Where replies to the submessages that follow go, in the IPv4-only form. The multicast pair
// is on the wire exactly when the record holds one (and M is set then).
struct InfoReplyIp4 {
  LocatorUdpV4 unicast_locator;
  std::optional<LocatorUdpV4> multicast_locator;

  static constexpr std::uint8_t kId = INFO_REPLY_IP4;

  // 8 bytes, 16 with M.
  static RtpsResult<InfoReplyIp4> read_from(const SubmessageHeader& header,
                                            std::span<const std::uint8_t> body);
  std::size_t wire_size() const { return multicast_locator ? 16 : 8; }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const InfoReplyIp4&, const InfoReplyIp4&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
