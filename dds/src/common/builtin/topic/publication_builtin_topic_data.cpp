/*
 * Builds a publication record by copying policies from three QoS objects over a default record.
 * Fields not assigned here keep their defaults, so names, keys and GUID are left for the caller to
 * set.
 */
#include "common/builtin/topic/publication_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

PublicationBuiltinTopicData PublicationBuiltinTopicData::from_qos(
    const dcps::infrastructure::DataWriterQos& writer_qos,
    const dcps::infrastructure::PublisherQos& publisher_qos,
    const dcps::infrastructure::TopicQos& topic_qos) {
  PublicationBuiltinTopicData r;
  r.durability = writer_qos.durability;
  r.durability_service = writer_qos.durability_service;
  r.deadline = writer_qos.deadline;
  r.latency_budget = writer_qos.latency_budget;
  r.liveliness = writer_qos.liveliness;
  r.reliability = writer_qos.reliability;
  r.lifespan = writer_qos.lifespan;
  r.user_data = writer_qos.user_data;
  r.ownership = writer_qos.ownership;
  r.ownership_strength = writer_qos.ownership_strength;
  r.destination_order = writer_qos.destination_order;
  r.presentation = publisher_qos.presentation;
  r.partition = publisher_qos.partition;
  // The only policy taken from the topic; durability, reliability and the like come from the
  // writer even where the topic has its own.
  r.topic_data = topic_qos.topic_data;
  r.group_data = publisher_qos.group_data;
  r.data_representation = writer_qos.data_representation;
  // Replaces the value that the default record read from the environment.
  r.writer_reliability_extension = writer_qos.writer_reliability_extension;
  r.data_frag = writer_qos.data_frag;
  return r;
}

}  // namespace zorvane::common::builtin::topic
