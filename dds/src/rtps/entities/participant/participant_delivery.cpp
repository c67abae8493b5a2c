/*
 * Passes on that a writer is no longer alive: the registered table is marked first, and its answer
 * decides both whether a local writer hears LIVELINESS_LOST and what the caller gets back. Matched
 * local readers are told in either case, before the participant's table is marked.
 */
#include <any>
#include <memory>

#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/liveliness_tables.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::entities::participant {

using infrastructure::StatusKind;

bool RtpsParticipant::notify_liveliness_changed(
    const types::Guid& writer, ports::RegisteredWriterTable& registered,
    ports::ParticipantWriterTable& per_participant) const {
  const bool was_registered = registered.mark_lost(writer);
  if (was_registered) {
    // The whole GUID is compared: a remote writer may well share a local writer's entity id.
    if (auto local = local_endpoints_.writer(writer.entity_id); local && local->guid() == writer) {
      local->notify_status(StatusKind::LIVELINESS_LOST.to_bits(), nullptr);
    }
  }
  for (const auto& reader : local_endpoints_.readers_matched_with_writer(writer)) {
    infrastructure::LivelinessChangedStatus status;
    // Steps for this one event, not totals: one writer fewer alive, one more not alive.
    status.alive_count_change = -1;
    status.not_alive_count_change = 1;
    status.last_publication_handle = types::InstanceHandle::from_guid(writer);
    reader->notify_status(StatusKind::LIVELINESS_CHANGED.to_bits(),
                          std::make_shared<const std::any>(status));
  }
  per_participant.mark_not_alive(writer.prefix, writer);
  // False when `mark_lost` answered true, whether or not a local writer was found to notify.
  return !was_registered;
}

}  // namespace zorvane::rtps::entities::participant
