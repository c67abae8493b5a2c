#pragma once

#include "rtps/common/guid_prefix.hpp"
#include "rtps/common/locator.hpp"
#include "rtps/common/protocol_version.hpp"
#include "rtps/common/rtps_time.hpp"
#include "rtps/common/vendor_id.hpp"
#include "serialize/parameter_list/small_vector.hpp"

namespace zorvane::rtps::messages {

// Reply locators; one lives inside the list.
using ReplyLocatorList = serialize::parameter_list::SmallVector<common::Locator, 1>;

// What the INFO_TS, INFO_SRC, INFO_DST, INFO_REPLY and INFO_REPLY_IP4 submessages that precede
// a submessage in its message say about it: where it comes from, whom it is for, its source
// time and where replies go.
struct ReceiverState {
  common::ProtocolVersion source_version = common::kProtocolVersion;
  common::VendorId source_vendor_id{};      // VENDORID_UNKNOWN
  common::GuidPrefix source_guid_prefix{};  // GUIDPREFIX_UNKNOWN
  common::GuidPrefix dest_guid_prefix{};
  common::RtpsTime timestamp = common::TIME_INVALID;
  bool have_timestamp = false;
  ReplyLocatorList unicast_reply_locator_list;
  ReplyLocatorList multicast_reply_locator_list;

  friend bool operator==(const ReceiverState&, const ReceiverState&) = default;
};

}  // namespace zorvane::rtps::messages
