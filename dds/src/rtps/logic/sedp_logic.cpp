/*
 * Builds the discovery logic around a weak link to its participant, turns that link into a strong
 * one on demand, and finds the logic again from a participant.
 */
#include "rtps/logic/sedp_logic.hpp"

#include <utility>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/wakeup_event.hpp"

namespace zorvane::rtps::logic {

using entities::participant::RtpsParticipant;

// `participant` must not be null, as it is dereferenced here; the endpoints are copied, so they
// stay readable after it is gone.
SedpLogic::SedpLogic(const std::shared_ptr<RtpsParticipant>& participant,
                     std::shared_ptr<transport::TransportPlugin> transport,
                     std::shared_ptr<utils::timer::TimerHandler> timer_handler)
    : participant_(participant),
      builtin_endpoints_(participant->builtin_endpoints()),
      transport_(std::move(transport)),
      timer_handler_(std::move(timer_handler)) {}

// Defined here because the header only forward-declares InternalThread, which the thread slots'
// unique_ptr must see complete to delete.
SedpLogic::~SedpLogic() = default;

RtpsResult<std::shared_ptr<RtpsParticipant>> SedpLogic::participant() const {
  // The returned strong reference keeps the participant alive for as long as the caller holds it.
  if (auto strong = participant_.lock()) return strong;
  return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
}

std::shared_ptr<SedpLogic> sedp_logic_of(const RtpsParticipant& participant) {
  return std::dynamic_pointer_cast<SedpLogic>(participant.sedp_logic());
}

}  // namespace zorvane::rtps::logic
