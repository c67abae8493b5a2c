#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "rtps/messages/submessages/ack_nack.hpp"
#include "rtps/messages/submessages/data.hpp"
#include "rtps/messages/submessages/data_frag.hpp"
#include "rtps/messages/submessages/gap.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "rtps/messages/submessages/heartbeat_frag.hpp"
#include "rtps/messages/submessages/info_destination.hpp"
#include "rtps/messages/submessages/info_reply.hpp"
#include "rtps/messages/submessages/info_reply_ip4.hpp"
#include "rtps/messages/submessages/info_source.hpp"
#include "rtps/messages/submessages/info_timestamp.hpp"
#include "rtps/messages/submessages/nack_frag.hpp"
#include "rtps/messages/submessages/pad.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"

namespace zorvane::rtps::messages {

using submessages::SubmessageHeader;

using SubmessageBody =
    std::variant<submessages::Pad, submessages::AckNack, submessages::Heartbeat, submessages::Gap,
                 submessages::InfoTimestamp, submessages::InfoSource, submessages::InfoReplyIp4,
                 submessages::InfoDestination, submessages::InfoReply, submessages::NackFrag,
                 submessages::HeartbeatFrag, submessages::Data, submessages::DataFrag>;

// One submessage: its header as read or built, and the body record of its kind.
struct Submessage {
  SubmessageHeader header;
  SubmessageBody body;

  // A submessage as the system builds it: the id of the body's kind, E set with `flags`, and
  // the exact body length. A body longer than 65535 bytes gets length 0 (to the end of the
  // message), so it must be the last submessage.
  static Submessage from_body(SubmessageBody body, std::uint8_t flags = 0);

  // Body length as the writers put it.
  std::size_t body_wire_size() const;

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&body);
  }

  friend bool operator==(const Submessage&, const Submessage&) = default;
};

}  // namespace zorvane::rtps::messages
