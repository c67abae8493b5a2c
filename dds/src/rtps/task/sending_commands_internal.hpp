#pragma once

// The executions of single command kinds by the sending task, one file per road.

#include "rtps/entities/ports/send_command.hpp"
#include "rtps/rtps_error.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::ports {
class SpdpLogic;
}

namespace zorvane::rtps::task {

// Kind 0: asserts the local writers (automatic messages), sends the participant message when
// its kind has a live writer, and re-arms itself after its interval on the participant's timer
// service. Nothing without a liveliness logic.
RtpsResult<void> execute_liveliness_message(entities::participant::RtpsParticipant& participant,
                                            const entities::ports::LivelinessMessage& command);
// The timer that re-posts the periodic liveliness command of message kind `kind`: one per
// participant and kind.
utils::timer::TimerKey liveliness_timer_key(
    const types::GuidPrefix& prefix,
    const zorvane::builtin::topic::ParticipantMessageDataKind& kind);
// Kind 1: the participant-message writer's HEARTBEAT, neither Liveliness nor Final.
RtpsResult<void> execute_wlp_heartbeat(entities::participant::RtpsParticipant& participant,
                                       const entities::ports::WlpHeartbeat& command);
// Kind 2: multicasts the announcement and re-arms it so that it goes out once per period.
RtpsResult<void> execute_spdp_announcement(entities::participant::RtpsParticipant& participant,
                                           entities::ports::SpdpLogic& spdp,
                                           const entities::ports::SpdpAnnouncement& command);
// Kind 11: the matched readers of a local stateful writer stop asking for the removed change.
RtpsResult<void> execute_change_removed(entities::participant::RtpsParticipant& participant,
                                        const entities::ports::ChangeRemoved& command);
// Kind 12: the send pass of a local writer whose burst of writes left it to this task.
RtpsResult<void> execute_send_pending(entities::participant::RtpsParticipant& participant,
                                      const entities::ports::SendPending& command);

}  // namespace zorvane::rtps::task
