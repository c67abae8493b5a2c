#include <any>
#include <memory>
#include <vector>

#include "dcps/infrastructure/status.hpp"
#include "dcps/infrastructure/status_kind.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/liveliness_tables.hpp"
#include "rtps/types/instance_handle.hpp"

namespace zorvane::rtps::entities::participant {

using dcps::infrastructure::StatusKind;

std::vector<std::shared_ptr<reader::RtpsReader>> RtpsParticipant::readers_matched_with_writer(
    const types::Guid& writer) const {
  std::vector<std::shared_ptr<reader::RtpsReader>> matched;
  for (auto& reader : reader_store_.readers()) {
    if (reader->has_matched_writer(writer)) matched.push_back(std::move(reader));
  }
  return matched;
}

std::vector<std::shared_ptr<reader::RtpsReader>> RtpsParticipant::readers_for_delivery(
    const types::Guid& writer) const {
  std::vector<std::shared_ptr<reader::RtpsReader>> delivery;
  for (const auto& matched : readers_matched_with_writer(writer)) {
    auto stored = reader_store_.reader_for_delivery(matched->entity_id());
    if (!stored) continue;
    // A reader stored anew under the same id in the meantime was not matched with the writer.
    if (stored != matched) {
      stored->end_processing();
      continue;
    }
    delivery.push_back(std::move(stored));
  }
  return delivery;
}

bool RtpsParticipant::notify_liveliness_changed(
    const types::Guid& writer, ports::RegisteredWriterTable& registered,
    ports::ParticipantWriterTable& per_participant) const {
  const bool was_registered = registered.mark_lost(writer);
  if (was_registered) {
    // The whole GUID is compared: a remote writer may well share a local writer's entity id.
    if (auto local = writer_store_.writer(writer.entity_id); local && local->guid() == writer) {
      local->notify_status(StatusKind::LIVELINESS_LOST.to_bits(), nullptr);
    }
  }
  for (const auto& reader : readers_matched_with_writer(writer)) {
    dcps::infrastructure::LivelinessChangedStatus status;
    status.alive_count_change = -1;
    status.not_alive_count_change = 1;
    status.last_publication_handle = types::InstanceHandle::from_guid(writer);
    reader->notify_status(StatusKind::LIVELINESS_CHANGED.to_bits(),
                          std::make_shared<const std::any>(status));
  }
  per_participant.mark_not_alive(writer.prefix, writer);
  return !was_registered;
}

}  // namespace zorvane::rtps::entities::participant
