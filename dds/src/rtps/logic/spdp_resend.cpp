#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::logic {

// The sending task's SPDP resend: our announcement, unicast to the participant it was posted
// for while that participant is still known; once it is gone, its resend timer goes too.
RtpsResult<void> SedpLogic::resend_spdp_to_participant(
    std::optional<entities::ports::MonotonicInstant>, entities::ports::Duration,
    const std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData>& participant_data,
    const entities::ports::SharedMessageBytes& message) {
  if (!message || !participant_data) {
    return rtps_fail(RtpsErrorCode::DataNotSet, "Data is not set");
  }
  auto local = participant();
  if (!local) return tl::unexpected(std::move(local.error()));
  const types::GuidPrefix& remote = participant_data->guid.prefix;
  if (!(*local)->remote_participant_proxy_data(remote)) {
    cancel_builtin_resend(remote, builtin::data::kSpdpWriterId);
    return {};
  }
  (void)send_to_participant(*message, remote, "spdp");
  return {};
}

}  // namespace zorvane::rtps::logic
