/*
 * Sets up the state that the user-traffic handlers share and gives them their way back to the
 * participant, which is held weakly and so must be locked for each use.
 */
#include "rtps/logic/user_logic.hpp"

#include <utility>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/armed_timers.hpp"
#include "rtps/logic/fragment_store.hpp"
#include "rtps/logic/send_credit.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::logic {

UserLogic::UserLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
                     std::shared_ptr<transport::TransportPlugin> transport)
    : participant_(participant),
      transport_(std::move(transport)),
      shared_send_credit_(std::make_shared<SharedSendCredit>()),
      fragment_store_(std::make_unique<FragmentStore>()),
      armed_responses_(std::make_shared<ArmedTimers>()),
      listener_thread_(std::make_unique<ThreadSlot>()),
      listener_waker_(std::make_shared<utils::threads::WakerCell>()) {}

// Defined here because the header only forward-declares what the unique_ptr members own, and
// deleting them needs the complete types.
UserLogic::~UserLogic() = default;

RtpsResult<std::shared_ptr<entities::participant::RtpsParticipant>> UserLogic::participant() const {
  // The caller's shared_ptr keeps the participant alive while it is held.
  if (auto participant = participant_.lock()) return participant;
  return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
}

std::shared_ptr<UserLogic> user_logic_of(
    const entities::participant::RtpsParticipant& participant) {
  // Null when the participant's logic is unset or another implementation of the port.
  return std::dynamic_pointer_cast<UserLogic>(participant.user_logic());
}

}  // namespace zorvane::rtps::logic
