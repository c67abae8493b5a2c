/*
 * Looks up the local writer a change-removed command names and, if that writer is stateful,
 * withdraws the requested change with the command's sequence number.
 */
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/task/sending_commands_internal.hpp"

namespace zorvane::rtps::task {

RtpsResult<void> execute_change_removed(entities::participant::RtpsParticipant& participant,
                                        const entities::ports::ChangeRemoved& command) {
  // Tested before the lookup, so a command not marked valid succeeds even when its writer no
  // longer exists.
  if (command.valid == 0) return {};
  const auto writer = participant.local_endpoints().writer(command.writer_id);
  if (!writer) return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found");
  // A stateless writer keeps no requests.
  if (auto* stateful = dynamic_cast<entities::writer::StatefulWriter*>(writer.get())) {
    stateful->withdraw_requested_change(command.sequence_number);
  }
  return {};
}

}  // namespace zorvane::rtps::task
