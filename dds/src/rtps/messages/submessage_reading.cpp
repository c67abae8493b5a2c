/*
 * Turns the bytes of a received message into typed records: first the fixed message header, then
 * one submessage body at a time, chosen by the id in its header. The body's position comes from a
 * `SubmessageCut`, which must have been cut from the same message, as its offsets are used without
 * another bounds check. Two small classifiers tell which ids address entities and which are INFO
 * kinds.
 */
#include <algorithm>
#include <cstring>
#include <type_traits>

#include <fmt/format.h>

#include "rtps/messages/submessage_reading_internal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::rtps::messages {

namespace {

using namespace submessages;

// Reads the body into `slot` itself, so that the record is moved once. Only the records that
// keep a payload take a counted slice of the message; the others read the bytes where they are.
template <class Body>
bool read_as(SubmessageBody& slot, const SubmessageCut& cut,
             const serialize::SharedBytes& message) {
  // The result type depends on `Body`, so the lambda lets both branches initialise one variable.
  // `Data` and `DataFrag` need the slice because their payload refers to the message buffer after
  // this call.
  auto record = [&] {
    if constexpr (std::is_same_v<Body, Data> || std::is_same_v<Body, DataFrag>) {
      return Body::read_from(cut.header, message.slice(cut.body_offset, cut.body_length));
    } else {
      return Body::read_from(cut.header, message.view().subspan(cut.body_offset, cut.body_length));
    }
  }();
  // The error itself is dropped here; the caller learns only that the body was refused. `slot`
  // still holds its former value then, so it must not be used after a false result.
  if (!record) return false;
  slot.template emplace<Body>(std::move(*record));
  return true;
}

}  // namespace

// The length check comes first, since the fixed offsets read below, up to the end of the 20-byte
// header, rely on it.
RtpsResult<MessageHead> read_message_head(std::span<const std::uint8_t> all) {
  if (all.size() < kRtpsHeaderSize) {
    return rtps_fail(RtpsErrorCode::BufferTooShortForRtpsHeader,
                     fmt::format("Buffer too short to contain RTPS header: {}", all.size()));
  }
  if (!std::equal(kRtpsProtocol.begin(), kRtpsProtocol.end(), all.begin())) {
    return rtps_fail(RtpsErrorCode::InvalidRtpsMagic, "Invalid RTPS magic number");
  }
  // Only the major version is checked: 2.x passes whatever its minor number, while 3.0 is refused.
  if (all[4] > 2) return rtps_fail(RtpsErrorCode::InvalidRtpsHeader, "Invalid RTPS header");
  MessageHead head;
  std::copy_n(all.begin(), 4, head.protocol.begin());
  head.version = {all[4], all[5]};
  head.vendor_id = {all[6], all[7]};
  std::memcpy(head.guid_prefix.data(), all.data() + 8, head.guid_prefix.size());
  return head;
}

bool read_submessage_body(SubmessageBody& slot, const SubmessageCut& cut,
                          const serialize::SharedBytes& message) {
  switch (cut.header.submessage_id) {
    // A PAD body is never looked at, so its length and content cannot make it fail.
    case PAD:
      slot.emplace<Pad>();
      return true;
    case ACKNACK:
      return read_as<AckNack>(slot, cut, message);
    case HEARTBEAT:
      return read_as<Heartbeat>(slot, cut, message);
    case GAP:
      return read_as<Gap>(slot, cut, message);
    case INFO_TS:
      return read_as<InfoTimestamp>(slot, cut, message);
    case INFO_SRC:
      return read_as<InfoSource>(slot, cut, message);
    case INFO_REPLY_IP4:
      return read_as<InfoReplyIp4>(slot, cut, message);
    case INFO_DST:
      return read_as<InfoDestination>(slot, cut, message);
    case INFO_REPLY:
      return read_as<InfoReply>(slot, cut, message);
    case NACK_FRAG:
      return read_as<NackFrag>(slot, cut, message);
    case HEARTBEAT_FRAG:
      return read_as<HeartbeatFrag>(slot, cut, message);
    case DATA:
      return read_as<Data>(slot, cut, message);
    case DATA_FRAG:
      return read_as<DataFrag>(slot, cut, message);
    // An unknown id gives the same false as a malformed body, and leaves `slot` untouched.
    default:
      return false;
  }
}

// None for PAD, the INFO kinds and unknown ids.
std::optional<EntitySubmessageKind> entity_kind(std::uint8_t id) {
  switch (id) {
    case HEARTBEAT:
      return EntitySubmessageKind::Heartbeat;
    case ACKNACK:
      return EntitySubmessageKind::AckNack;
    case DATA:
      return EntitySubmessageKind::Data;
    case DATA_FRAG:
      return EntitySubmessageKind::DataFrag;
    case NACK_FRAG:
      return EntitySubmessageKind::NackFrag;
    case HEARTBEAT_FRAG:
      return EntitySubmessageKind::HeartbeatFrag;
    case GAP:
      return EntitySubmessageKind::Gap;
    default:
      return std::nullopt;
  }
}

// Shares no id with `entity_kind`; PAD and unknown ids belong to neither.
bool is_info(std::uint8_t id) {
  return id == INFO_TS || id == INFO_SRC || id == INFO_REPLY_IP4 || id == INFO_DST ||
         id == INFO_REPLY;
}

}  // namespace zorvane::rtps::messages
