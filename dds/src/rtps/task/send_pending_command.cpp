/*
 * Finds the local writer that a queued command names and runs its scheduled sends while holding
 * the lock of its history cache.
 */
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/task/sending_commands_internal.hpp"

namespace zorvane::rtps::task {

RtpsResult<void> execute_send_pending(entities::participant::RtpsParticipant& participant,
                                      const entities::ports::SendPending& command) {
  const auto writer = participant.local_endpoints().writer(command.writer_id);
  // A writer removed while its command waited ends here.
  if (!writer) return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found");
  return writer->writer_cache()->lock()->send_scheduled(*writer);
}

}  // namespace zorvane::rtps::task
