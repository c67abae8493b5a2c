/*
 * Builds the discovery record of a local reader and stamps its identity on it. Both factories
 * start from a default-constructed record and overwrite only what they were given, so a field that
 * is not assigned here keeps its default; names, type description and locators are filled in
 * afterwards.
 */
#include "common/builtin/topic/subscription_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

SubscriptionBuiltinTopicData SubscriptionBuiltinTopicData::from_qos(
    const dcps::infrastructure::DataReaderQos& reader_qos,
    const dcps::infrastructure::SubscriberQos& subscriber_qos,
    const dcps::infrastructure::TopicQos& topic_qos) {
  SubscriptionBuiltinTopicData r;
  r.durability = reader_qos.durability;
  r.deadline = reader_qos.deadline;
  r.latency_budget = reader_qos.latency_budget;
  r.liveliness = reader_qos.liveliness;
  r.reliability = reader_qos.reliability;
  r.ownership = reader_qos.ownership;
  r.destination_order = reader_qos.destination_order;
  r.user_data = reader_qos.user_data;
  r.time_based_filter = reader_qos.time_based_filter;
  // These groups come from the subscriber and the topic, so two readers of one subscriber announce
  // the same presentation, partition and group data.
  r.presentation = subscriber_qos.presentation;
  r.partition = subscriber_qos.partition;
  r.topic_data = topic_qos.topic_data;
  r.group_data = subscriber_qos.group_data;
  r.data_representation = reader_qos.data_representation;
  r.type_consistency_enforcement = reader_qos.type_consistency_enforcement;
  r.reader_reliability_extension = reader_qos.reader_reliability_extension;
  return r;
}

SubscriptionBuiltinTopicData SubscriptionBuiltinTopicData::reliable_default() {
  SubscriptionBuiltinTopicData r;
  r.reliability.kind = dcps::infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  return r;
}

void SubscriptionBuiltinTopicData::set_guid(const rtps::common::Guid& guid) {
  // Change the GUID through this method: assigning endpoint_guid directly would leave both keys at
  // their former values.
  endpoint_guid = guid;
  key = serialize::parameter_list::BuiltinTopicKey::from_guid(guid);
  participant_key = key;
}

}  // namespace zorvane::common::builtin::topic
