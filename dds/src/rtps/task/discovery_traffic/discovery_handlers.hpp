#pragma once

// What the discovery listening threads hand received traffic to: the participant's SPDP,
// SEDP and writer-liveliness logic, seen through small interfaces so that the threads depend
// on none of the logic classes. The logic is wired to them by whoever starts the threads.
// Every member is called on a listening thread; one object may serve both threads, so members
// must be callable concurrently.

#include <memory>

#include "common/ip_address.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::task::discovery_traffic {

// The SPDP logic of the participant.
class SpdpHandlers {
 public:
  virtual ~SpdpHandlers() = default;

  // The participant's stop flag, read through the logic's participant; 302 "Participant
  // already dropped" when it is gone (the multicast thread takes that as not stopped).
  virtual RtpsResult<bool> stop_requested() = 0;
  // Participant data received from `source`. `header_prefix` is the sender prefix of the RTPS
  // header that carried it: data whose GUID prefix differs from it is not the sender's own.
  virtual RtpsResult<void> handle_discovered_participant_data(
      builtin::data::SpdpDiscoveredParticipantData data, const common::SocketAddress& source,
      const types::GuidPrefix& header_prefix) = 0;
  // The farewell of the remote participant `participant`; `header_prefix` as above, so that a
  // farewell naming another participant than its sender can be refused.
  virtual RtpsResult<void> handle_participant_termination(
      const types::Guid& participant, const types::GuidPrefix& header_prefix) = 0;
};

// The handlers of one builtin protocol (SEDP, or writer liveliness) for the entity submessages
// of a received message. `message` is the parsed message, whose header (protocol, version,
// vendor id, sender prefix) the handlers read; `submessage` carries the receiver state in
// effect where it stands.
class BuiltinSubmessageHandlers {
 public:
  virtual ~BuiltinSubmessageHandlers() = default;

  // The local participant's prefix, through the logic's participant; 302 "Participant already
  // dropped" when it is gone.
  virtual RtpsResult<types::GuidPrefix> participant_prefix() = 0;
  virtual RtpsResult<void> handle_heartbeat(const messages::RtpsMessage& message,
                                            const messages::EntitySubmessage& submessage) = 0;
  virtual RtpsResult<void> handle_acknack(const messages::RtpsMessage& message,
                                          const messages::EntitySubmessage& submessage) = 0;
  virtual RtpsResult<void> handle_data(const messages::RtpsMessage& message,
                                       const messages::EntitySubmessage& submessage,
                                       const messages::MessageReceiver& receiver) = 0;
  // Writer liveliness has no GAP handler: by default a GAP is passed over.
  virtual RtpsResult<void> handle_gap(const messages::RtpsMessage& /*message*/,
                                      const messages::EntitySubmessage& /*submessage*/) {
    return {};
  }
};

// The participant's side of both discovery threads. Each logic accessor answers what the
// participant's slot holds at the call, null while the slot is empty (the writer-liveliness
// logic: not set up).
class DiscoveryHandlers {
 public:
  virtual ~DiscoveryHandlers() = default;

  virtual std::shared_ptr<SpdpHandlers> spdp() = 0;
  virtual std::shared_ptr<BuiltinSubmessageHandlers> sedp() = 0;
  virtual std::shared_ptr<BuiltinSubmessageHandlers> wlp() = 0;

  // The participant's stop flag, read directly; 302 "Participant already dropped" when it is
  // gone. The unicast thread ends at once when the participant is gone as it starts.
  virtual RtpsResult<bool> participant_stop_requested() = 0;
  // Remembers `source` as the last address seen from the remote participant `prefix`; nothing
  // to do when the participant is gone.
  virtual void record_source_address(const types::GuidPrefix& prefix,
                                     const common::SocketAddress& source) = 0;
};

}  // namespace zorvane::rtps::task::discovery_traffic
