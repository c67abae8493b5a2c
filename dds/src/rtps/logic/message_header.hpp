#pragma once

#include <array>
#include <cstdint>

#include "rtps/messages/rtps_message.hpp"
#include "types/guid_prefix.hpp"
#include "types/protocol_version.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::rtps::logic {

// What the builtin handlers are told of the message a submessage came in: the RTPS header's
// protocol, version, vendor and the sender's GUID prefix. A plain value.
struct MessageHeader {
  std::array<std::uint8_t, 4> protocol = messages::kRtpsProtocol;
  types::ProtocolVersion version = types::kProtocolVersion;
  types::VendorId vendor_id = types::kVendorId;
  types::GuidPrefix guid_prefix{};

  static MessageHeader of(const messages::RtpsMessage& message) {
    return {message.protocol, message.version, message.vendor_id, message.guid_prefix};
  }

  friend bool operator==(const MessageHeader&, const MessageHeader&) = default;
};

}  // namespace zorvane::rtps::logic
