#pragma once

#include "common/small_vector.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"
#include "types/protocol_version.hpp"
#include "types/rtps_time.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::rtps::messages {

// Reply locators; one lives inside the list.
using ReplyLocatorList = common::SmallVector<types::Locator, 1>;

// What the INFO_TS, INFO_SRC, INFO_DST, INFO_REPLY and INFO_REPLY_IP4 submessages that precede
// a submessage in its message say about it: where it comes from, whom it is for, its source
// time and where replies go.
struct ReceiverState {
  types::ProtocolVersion source_version = types::kProtocolVersion;
  types::VendorId source_vendor_id{};      // VENDORID_UNKNOWN
  types::GuidPrefix source_guid_prefix{};  // GUIDPREFIX_UNKNOWN
  types::GuidPrefix dest_guid_prefix{};
  types::RtpsTime timestamp = types::TIME_INVALID;
  bool have_timestamp = false;
  ReplyLocatorList unicast_reply_locator_list;
  ReplyLocatorList multicast_reply_locator_list;

  friend bool operator==(const ReceiverState&, const ReceiverState&) = default;
};

}  // namespace zorvane::rtps::messages
