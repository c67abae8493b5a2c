#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/ip_address.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"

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

// The participant-discovery logic of a participant, as the sending task sends its periodic
// announcement with it.
class SpdpLogic {
 public:
  virtual ~SpdpLogic() = default;

  // The peers every announcement also goes to, besides the discovery multicast group.
  virtual std::vector<common::SocketAddress> initial_peers() const = 0;
  // The transport the announcements leave by.
  virtual std::shared_ptr<transport::TransportPlugin> transport() const = 0;
  // The participant removed remote participant `participant`: the logic drops what it keeps
  // for it (its lease, what it knows of its host). A logic that keeps nothing does nothing.
  virtual void forget_participant(const types::GuidPrefix& /*participant*/) {}
};

// The endpoint-discovery logic of a participant, as the participant calls it.
class SedpLogic {
 public:
  virtual ~SedpLogic() = default;

  // The participant removed remote participant `participant`: the logic drops what it keeps
  // of its announcements. A logic that keeps nothing does nothing.
  virtual void forget_participant(const types::GuidPrefix& /*participant*/) {}

  // Sends `dispose` (a change of `sedp_writer`, the SEDP publications or subscriptions writer)
  // to every matched remote SEDP reader.
  virtual RtpsResult<void> send_termination(participant::RtpsParticipant& participant,
                                            writer::StatefulWriter& sedp_writer,
                                            const history::SharedCacheChange& dispose) = 0;

  // Sends `message` to every metatraffic unicast locator of the remote participant
  // `destination`; a failure at one locator does not change the result. True when the remote
  // participant is known (its locators were tried), false when it is not; ArcUpgradeError
  // (302) "Participant already dropped" when the local participant is gone. `context` names
  // the traffic in log lines ("data", ...).
  virtual RtpsResult<bool> send_to_participant(std::span<const std::uint8_t> message,
                                               const types::GuidPrefix& destination,
                                               std::string_view context) = 0;

  // The sending task's side of the resends to a newly discovered participant, until it is
  // acknowledged: the SPDP announcement (`message` may be null) to the participant of
  // `participant_data`, and the HEARTBEAT of the SEDP writer `writer_id` (publications or
  // subscriptions) to participant `prefix`. `posted_at` is when the resend was posted (none for
  // the first), `period` the resend period.
  virtual RtpsResult<void> resend_spdp_to_participant(
      std::optional<MonotonicInstant> posted_at, Duration period,
      const std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData>& participant_data,
      const SharedMessageBytes& message) = 0;
  virtual RtpsResult<void> resend_sedp_heartbeat(std::optional<MonotonicInstant> posted_at,
                                                 Duration period, const types::GuidPrefix& prefix,
                                                 const types::EntityId& writer_id) = 0;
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
