#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid_prefix.hpp"
#include "types/protocol_version.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::rtps::messages::submessages {

// The participant the submessages that follow come from, in place of the message header's.
struct InfoSource {
  types::ProtocolVersion version;
  types::VendorId vendor_id{};
  types::GuidPrefix guid_prefix{};

  static constexpr std::uint8_t kId = INFO_SRC;

  // Four unused bytes, version, vendor id, prefix.
  static RtpsResult<InfoSource> read_from(const SubmessageHeader& header,
                                          std::span<const std::uint8_t> body);
  std::size_t wire_size() const { return 20; }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const InfoSource&, const InfoSource&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
