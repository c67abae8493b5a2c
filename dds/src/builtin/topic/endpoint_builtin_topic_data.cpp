// The publication and subscription records built from the QoS of their entities, and the
// subscription's defaults and identity.
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::builtin::topic {

namespace {

// Copies the policies that writer and reader QoS have in common, the publisher's or
// subscriber's presentation, partition and group data, and the topic data.
template <class Record, class EndpointQos>
void copy_shared_qos(const EndpointQos& endpoint, const infrastructure::qos::GroupQos& group,
                     const infrastructure::qos::TopicQos& topic, Record& r) {
  // Writer and reader QoS must both offer these nine endpoint policies under the same names, or
  // the template fails to compile for one of them. A policy that only one side has belongs in that
  // side's `from_qos`.
  r.durability = endpoint.durability;
  r.deadline = endpoint.deadline;
  r.latency_budget = endpoint.latency_budget;
  r.liveliness = endpoint.liveliness;
  r.reliability = endpoint.reliability;
  r.ownership = endpoint.ownership;
  r.destination_order = endpoint.destination_order;
  r.user_data = endpoint.user_data;
  r.data_representation = endpoint.data_representation;
  r.presentation = group.presentation;
  r.partition = group.partition;
  r.group_data = group.group_data;
  r.topic_data = topic.topic_data;
}

}  // namespace

// Fills in policies alone. The GUID, keys, names, locators and type description keep their
// defaults, so the caller has to set them before the record can identify a writer.
PublicationBuiltinTopicData PublicationBuiltinTopicData::from_qos(
    const infrastructure::qos::DataWriterQos& writer_qos,
    const infrastructure::qos::PublisherQos& publisher_qos,
    const infrastructure::qos::TopicQos& topic_qos) {
  PublicationBuiltinTopicData r;
  copy_shared_qos(writer_qos, publisher_qos, topic_qos, r);
  // From here on come the policies that exist for writers only.
  r.durability_service = writer_qos.durability_service;
  r.lifespan = writer_qos.lifespan;
  r.ownership_strength = writer_qos.ownership_strength;
  r.writer_reliability_extension = writer_qos.writer_reliability_extension;
  r.data_frag = writer_qos.data_frag;
  return r;
}

// The reader's counterpart, with the same gap: identity, names, locators and type description are
// left for the caller.
SubscriptionBuiltinTopicData SubscriptionBuiltinTopicData::from_qos(
    const infrastructure::qos::DataReaderQos& reader_qos,
    const infrastructure::qos::SubscriberQos& subscriber_qos,
    const infrastructure::qos::TopicQos& topic_qos) {
  SubscriptionBuiltinTopicData r;
  copy_shared_qos(reader_qos, subscriber_qos, topic_qos, r);
  // These have no place in the writer's record and so stay out of the shared copy.
  r.time_based_filter = reader_qos.time_based_filter;
  r.type_consistency_enforcement = reader_qos.type_consistency_enforcement;
  r.reader_reliability_extension = reader_qos.reader_reliability_extension;
  return r;
}

SubscriptionBuiltinTopicData SubscriptionBuiltinTopicData::reliable_default() {
  SubscriptionBuiltinTopicData r;
  // Changes the kind alone; the rest of the reliability policy, such as its blocking time, keeps
  // its default.
  r.reliability.kind = infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  return r;
}

// Sets the GUID and the keys derived from it in one step. Assigning `endpoint_guid` directly would
// leave the keys describing the previous GUID.
void SubscriptionBuiltinTopicData::set_guid(const types::Guid& guid) {
  endpoint_guid = guid;
  key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(guid);
  participant_key = key;
}

}  // namespace zorvane::builtin::topic
