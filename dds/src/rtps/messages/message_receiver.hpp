#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/ip_address.hpp"
#include "common/small_vector.hpp"
#include "rtps/messages/receiver_state.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::messages {

// The kinds of submessages addressed to readers and writers.
enum class EntitySubmessageKind : std::uint8_t {
  Heartbeat,
  AckNack,
  Data,
  DataFrag,
  NackFrag,
  HeartbeatFrag,
  Gap,
};

// One entity submessage of the receiver's current message with the receiver state in effect
// where it stands in the message. The pointers are into the receiver and its message, valid
// while the receiver holds that message.
struct EntitySubmessage {
  EntitySubmessageKind kind;
  const SubmessageHeader* header;
  const SubmessageBody* body;
  const ReceiverState* state;

  template <class T>
  const T& as() const {
    return std::get<T>(*body);
  }
};

// The receiving end of the wire for one received message (datagram, stream frame or shared-
// memory record). Used by the one listening thread that received the bytes; no locks.
class MessageReceiver {
 public:
  // `own_guid_prefix` is the local participant's; `source_address` the sender's.
  MessageReceiver(const types::GuidPrefix& own_guid_prefix,
                  const common::SocketAddress& source_address);

  // The state before any INFO submessage: reply to the sender's address (port 0), no source,
  // the own prefix as destination, no time.
  const ReceiverState& initial_state() const { return initial_; }
  // The state after the last INFO submessage of the current message. Handlers of a submessage
  // use the state of its `EntitySubmessage` instead: INFO submessages later in the message do
  // not apply to it.
  const ReceiverState& state() const { return states_[states_.size() - 1]; }
  const types::GuidPrefix& own_guid_prefix() const { return own_guid_prefix_; }
  const common::SocketAddress& source_address() const { return source_address_; }
  // The last message parsed, or null.
  const std::shared_ptr<const RtpsMessage>& message() const { return message_; }

  // The ACKNACK, DATA, DATA_FRAG, GAP, HEARTBEAT, HEARTBEAT_FRAG and NACK_FRAG submessages of
  // the current message in message order, each with its state; empty without a message.
  std::vector<EntitySubmessage> entity_submessages() const;
  // The same one at a time, without building the list: `i` below `entity_count()`.
  std::size_t entity_count() const { return message_ ? entities_.size() : 0; }
  EntitySubmessage entity_submessage(std::size_t i) const;

 private:
  friend RtpsResult<std::shared_ptr<const RtpsMessage>> parse_rtps_message(
      MessageReceiver& receiver, const serialize::SharedBytes& bytes);

  // Where an entity submessage sits: its index in the message and the state it sees.
  struct EntityRef {
    EntitySubmessageKind kind = EntitySubmessageKind::Data;
    std::uint32_t submessage = 0;
    std::uint32_t state = 0;
  };

  types::GuidPrefix own_guid_prefix_;
  common::SocketAddress source_address_;
  ReceiverState initial_;
  // initial_ first, then one entry per INFO submessage read; a message of user traffic
  // usually has an INFO_DST and an INFO_TS.
  common::SmallVector<ReceiverState, 4> states_;
  common::SmallVector<EntityRef, 16> entities_;
  std::shared_ptr<const RtpsMessage> message_;
};

// Checks the RTPS header of `bytes` and reads every submessage, keeping the receiver state of
// the INFO submessages. Fails only on the header: 101 "Buffer too short to contain RTPS header:
// <length>", 102 "Invalid RTPS magic number", 103 "Invalid RTPS header" (major version above
// 2). Malformed and foreign submessages are dropped silently; a length past the end stops the
// walk and keeps what was read. Bodies and payloads are slices of `bytes`. On success the
// receiver holds the message (releasing the previous one), its state starting afresh.
RtpsResult<std::shared_ptr<const RtpsMessage>> parse_rtps_message(
    MessageReceiver& receiver, const serialize::SharedBytes& bytes);

// Whether the first entity submessage of serialized message bytes comes from or goes to a
// builtin endpoint (the writer id's kind byte is 0xc0-0xcf); false for anything shorter than
// 24 bytes or without such a submessage.
bool is_builtin_traffic(std::span<const std::uint8_t> bytes);

}  // namespace zorvane::rtps::messages
