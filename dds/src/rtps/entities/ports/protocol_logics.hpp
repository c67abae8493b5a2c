#pragma once

#include <memory>
#include <vector>

#include "common/ip_address.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/rtps_error.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::writer {
class StatefulWriter;
}

namespace zorvane::rtps::transport {
class TransportPlugin;
}

namespace zorvane::rtps::entities::ports {

class UserLogic;
class WlpLogic;

// The participant-discovery logic of a participant. The participant only keeps it for the
// other layers.
class SpdpLogic {
 public:
  virtual ~SpdpLogic() = default;
};

// The endpoint-discovery logic of a participant, as the participant calls it.
class SedpLogic {
 public:
  virtual ~SedpLogic() = default;

  // Sends `dispose` (a change of `sedp_writer`, the SEDP publications or subscriptions writer)
  // to every matched remote SEDP reader.
  virtual RtpsResult<void> send_termination(participant::RtpsParticipant& participant,
                                            writer::StatefulWriter& sedp_writer,
                                            const history::SharedCacheChange& dispose) = 0;
};

// Makes the four protocol logics of a participant when it is wired. The logics keep only weak
// references to the participant.
class ProtocolLogicFactory {
 public:
  virtual ~ProtocolLogicFactory() = default;

  virtual std::shared_ptr<SpdpLogic> make_spdp_logic(
      const std::shared_ptr<participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport,
      std::vector<common::SocketAddress> initial_peers) = 0;
  virtual std::shared_ptr<SedpLogic> make_sedp_logic(
      const std::shared_ptr<participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) = 0;
  virtual std::shared_ptr<UserLogic> make_user_logic(
      const std::shared_ptr<participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) = 0;
  virtual std::shared_ptr<WlpLogic> make_wlp_logic(
      const std::shared_ptr<participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) = 0;
};

}  // namespace zorvane::rtps::entities::ports
