#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "rtps/entities/ports/sending_command.hpp"
#include "rtps/rtps_error.hpp"
#include "rtps/types/guid_prefix.hpp"

namespace zorvane::rtps::entities::ports {

class WireBufferPool;

// The local RTPS participant as the sending paths reach it: the owner of the send buffers.
// Implemented by the participant.
class SendingParticipant {
 public:
  virtual ~SendingParticipant() = default;
  virtual WireBufferPool& wire_buffer_pool() = 0;
};

// What a sending path sends with: a weak link to the local participant, so that a sending path
// never keeps a participant alive that is being removed.
struct SendingContext {
  std::weak_ptr<SendingParticipant> participant;
};

// A participant's sending handler, as the RTPS layer uses it: the command queue of its
// sending task (`send_command`) and the way messages reach a remote participant. Implemented
// by the sending task; callable from any thread.
class SendingHandler : public SendingCommandQueue {
 public:
  // Sends `message` to every locator of the remote participant `destination`; a failure at
  // one locator does not change the result. True when the remote participant is known (its
  // locators were tried), false when it is not. ArcUpgradeError (302) "Participant already
  // dropped" when the local participant is gone. `label` names the traffic in log lines.
  virtual RtpsResult<bool> send_to_participant(const SendingContext& context,
                                               std::span<const std::uint8_t> message,
                                               const types::GuidPrefix& destination,
                                               std::string_view label) = 0;
};

}  // namespace zorvane::rtps::entities::ports
