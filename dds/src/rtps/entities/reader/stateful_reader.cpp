#include "rtps/entities/reader/stateful_reader.hpp"

#include <utility>

namespace zorvane::rtps::entities::reader {
namespace {

std::size_t held_limit_of(const dcps::infrastructure::qos::DataReaderQos& qos) {
  const std::int32_t max_samples = qos.resource_limits.max_samples;
  return max_samples > 0 ? static_cast<std::size_t>(max_samples) : WriterProxy::kDefaultHeldLimit;
}

}  // namespace

StatefulReader::StatefulReader(types::Guid guid, types::TopicKind topic_kind,
                               endpoint::ReliabilityKind reliability_level,
                               std::vector<types::Locator> unicast_locator_list,
                               std::vector<types::Locator> multicast_locator_list,
                               types::EntityId entity_id, bool expects_inline_qos,
                               std::shared_ptr<const endpoint::ChangeCallback> change_listener,
                               std::shared_ptr<const endpoint::StatusCallback> status_listener,
                               dcps::infrastructure::qos::DataReaderQos qos)
    : MatchingReader("stateful_reader", "StatefulReader", guid, topic_kind, reliability_level,
                     std::move(unicast_locator_list), std::move(multicast_locator_list), entity_id,
                     expects_inline_qos, std::move(change_listener), std::move(status_listener),
                     qos),
      heartbeat_response_delay_(qos.reader_reliability_extension.heartbeat_response_delay),
      heartbeat_suppression_duration_(
          qos.reader_reliability_extension.heartbeat_suppression_duration),
      preemptive_acknack_delay_(qos.reader_reliability_extension.preemptive_acknack_delay),
      nack_frag_response_delay_(qos.reader_reliability_extension.nack_frag_response_delay),
      nack_frag_retry_delay_(qos.reader_reliability_extension.nack_frag_retry_delay),
      nack_frag_max_retries_(qos.reader_reliability_extension.nack_frag_max_retries),
      held_limit_(held_limit_of(qos)) {}

types::RtpsDuration StatefulReader::heartbeat_response_delay() const {
  return endpoint::to_rtps_duration(heartbeat_response_delay_);
}
types::RtpsDuration StatefulReader::heartbeat_suppression_duration() const {
  return endpoint::to_rtps_duration(heartbeat_suppression_duration_);
}
types::RtpsDuration StatefulReader::nack_frag_response_delay() const {
  return endpoint::to_rtps_duration(nack_frag_response_delay_);
}
types::RtpsDuration StatefulReader::nack_frag_retry_delay() const {
  return endpoint::to_rtps_duration(nack_frag_retry_delay_);
}

}  // namespace zorvane::rtps::entities::reader
