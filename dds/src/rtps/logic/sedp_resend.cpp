#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> SedpLogic::schedule_builtin_resend(const types::GuidPrefix&,
                                                    const types::EntityId&,
                                                    entities::ports::Duration,
                                                    entities::ports::SendCommand) {
  // The resend timers come with the SEDP resend.
  return {};
}

RtpsResult<void> SedpLogic::arm_preemptive_heartbeat(const entities::writer::StatefulWriter&,
                                                     const types::Guid&) {
  // The one-shot timer comes with the SEDP resend; a caller still learns that the participant
  // is gone.
  if (participant_.expired()) {
    return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
  }
  return {};
}

}  // namespace zorvane::rtps::logic
