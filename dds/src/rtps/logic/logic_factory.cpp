/*
 * Builds the protocol logics as shared objects over one participant and its transport. The SPDP
 * and SEDP ones are also kept in members under their concrete types, so the accessors and the
 * returned port pointers share one object. A further call replaces the kept pointer, while holders
 * of the earlier logic keep theirs alive.
 */
#include "rtps/logic/logic_factory.hpp"

#include <utility>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/wlp_logic.hpp"

namespace zorvane::rtps::logic {

using entities::participant::RtpsParticipant;

std::shared_ptr<entities::ports::SpdpLogic> LogicFactory::make_spdp_logic(
    const std::shared_ptr<RtpsParticipant>& participant,
    const std::shared_ptr<transport::TransportPlugin>& transport,
    std::vector<common::SocketAddress> initial_peers) {
  // The participant is dereferenced here, so it must not be null and its services must already be
  // in place.
  spdp_ = std::make_shared<SpdpLogic>(participant, transport, std::move(initial_peers),
                                      participant->services()->timer_service());
  return spdp_;
}

std::shared_ptr<entities::ports::SedpLogic> LogicFactory::make_sedp_logic(
    const std::shared_ptr<RtpsParticipant>& participant,
    const std::shared_ptr<transport::TransportPlugin>& transport) {
  sedp_ =
      std::make_shared<SedpLogic>(participant, transport, participant->services()->timer_service());
  return sedp_;
}

// Not kept by the factory: the caller holds the returned pointer.
std::shared_ptr<entities::ports::UserLogic> LogicFactory::make_user_logic(
    const std::shared_ptr<RtpsParticipant>& participant,
    const std::shared_ptr<transport::TransportPlugin>& transport) {
  return std::make_shared<UserLogic>(participant, transport);
}

std::shared_ptr<entities::ports::WlpLogic> LogicFactory::make_wlp_logic(
    const std::shared_ptr<RtpsParticipant>& participant,
    const std::shared_ptr<transport::TransportPlugin>& transport) {
  return std::make_shared<WlpLogic>(participant, transport);
}

}  // namespace zorvane::rtps::logic
