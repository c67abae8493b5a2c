/*
 * Stores a new local writer under its topic and registers a user writer's liveliness kind and
 * lease.
 */
#include <utility>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"

namespace zorvane::rtps::entities::participant {

RtpsResult<void> RtpsParticipant::register_local_writer(
    std::string_view topic_name, std::shared_ptr<writer::RtpsWriter> writer) {
  // GUID and liveliness are read before the move below gives the pointer away.
  const types::Guid guid = writer->guid();
  auto liveliness = writer->liveliness_qos();
  local_endpoints_.add_writer(topic_name, std::move(writer));
  // The writer is already stored when this error is answered.
  if (!liveliness) return tl::unexpected(std::move(liveliness.error()));
  // Builtin writers assert their liveliness through the participant, not one by one.
  if (guid.entity_id.entity_kind.value > 0x0f) return {};
  if (auto wlp = services_->wlp_logic())
    (void)wlp->register_local_writer(guid, liveliness->kind, liveliness->lease_duration);
  return {};
}

}  // namespace zorvane::rtps::entities::participant
