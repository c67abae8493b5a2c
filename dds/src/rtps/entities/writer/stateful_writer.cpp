#include "rtps/entities/writer/stateful_writer.hpp"

#include <utility>

#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"

namespace zorvane::rtps::entities::writer {

using zorvane::common::builtin::topic::PublicationBuiltinTopicData;

StatefulWriter::StatefulWriter(
    const types::Guid& guid, std::vector<types::Locator> unicast_locator_list,
    std::vector<types::Locator> multicast_locator_list, endpoint::ReliabilityKind reliability_level,
    types::TopicKind topic_kind, const types::EntityId& entity_id, std::int32_t fragment_size,
    std::shared_ptr<const endpoint::StatusCallback> status_listener,
    PublicationBuiltinTopicData publication_data, std::weak_ptr<writer::WriterHistoryOwner> owner)
    : WriterBase(kStatefulWriterComponent, guid, std::move(unicast_locator_list),
                 std::move(multicast_locator_list), reliability_level, topic_kind, entity_id,
                 fragment_size, std::move(status_listener), publication_data, std::move(owner)),
      heartbeat_timer_key_(utils::timer::TimerKey::entity(kPeriodicHeartbeatTimer, entity_id)),
      matched_readers_(std::make_shared<zorvane::common::Mutexed<std::vector<ReaderProxy>>>()),
      heartbeat_active_(std::make_shared<std::atomic<bool>>(false)),
      heartbeat_period_(publication_data.writer_reliability_extension.heartbeat_period),
      initial_heartbeat_delay_(
          publication_data.writer_reliability_extension.initial_heartbeat_delay),
      nack_suppression_duration_(
          publication_data.writer_reliability_extension.nack_suppression_duration),
      nack_response_delay_(publication_data.writer_reliability_extension.nack_response_delay),
      disable_piggyback_heartbeat_(
          publication_data.writer_reliability_extension.disable_piggyback_heartbeat),
      push_mode_(publication_data.writer_reliability_extension.push_mode) {}

std::string StatefulWriter::debug_string() const {
  return "StatefulWriter: " + types::debug_string(guid());
}

types::RtpsDuration StatefulWriter::heartbeat_period() const {
  return endpoint::to_rtps_duration(heartbeat_period_);
}

types::RtpsDuration StatefulWriter::nack_response_delay() const {
  return endpoint::to_rtps_duration(nack_response_delay_);
}

types::RtpsDuration StatefulWriter::nack_suppression_duration() const {
  return endpoint::to_rtps_duration(nack_suppression_duration_);
}

bool StatefulWriter::assert_liveliness() {
  auto services = owner();
  if (!services) return false;
  auto wlp = services->wlp_logic();
  if (!wlp) return false;
  if (!wlp->assert_writer_liveliness(guid())) return false;
  return wlp->send_heartbeat(entity_id()).has_value();
}

}  // namespace zorvane::rtps::entities::writer
