/*
 * Creates subscription records from QoS or with reliable defaults, and sets their identity from a
 * GUID. The QoS path copies the policies shared with publications, then adds the reader-only ones.
 */
#include "builtin/topic/subscription_builtin_topic_data.hpp"

#include "builtin/topic/endpoint_qos_internal.hpp"

namespace zorvane::builtin::topic {

SubscriptionBuiltinTopicData SubscriptionBuiltinTopicData::from_qos(
    const infrastructure::qos::DataReaderQos& reader_qos,
    const infrastructure::qos::SubscriberQos& subscriber_qos,
    const infrastructure::qos::TopicQos& topic_qos) {
  SubscriptionBuiltinTopicData r;
  copy_shared_qos(reader_qos, subscriber_qos, topic_qos, r);
  r.time_based_filter = reader_qos.time_based_filter;
  r.type_consistency_enforcement = reader_qos.type_consistency_enforcement;
  r.reader_reliability_extension = reader_qos.reader_reliability_extension;
  return r;
}

SubscriptionBuiltinTopicData SubscriptionBuiltinTopicData::reliable_default() {
  SubscriptionBuiltinTopicData r;
  // Changes the kind alone, so the blocking time keeps its default.
  r.reliability.kind = infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  return r;
}

void SubscriptionBuiltinTopicData::set_guid(const types::Guid& guid) {
  endpoint_guid = guid;
  key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(guid);
  // Both keys are equal after this call, and any earlier participant key is overwritten.
  participant_key = key;
}

}  // namespace zorvane::builtin::topic
