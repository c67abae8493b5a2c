#pragma once

// The part of building a publication or subscription from QoS that both share.

#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::builtin::topic {

// Copies the policies that writer and reader QoS have in common, the publisher's or
// subscriber's presentation, partition and group data, and the topic data.
template <class Record, class EndpointQos>
void copy_shared_qos(const EndpointQos& endpoint, const infrastructure::qos::GroupQos& group,
                     const infrastructure::qos::TopicQos& topic, Record& r) {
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

}  // namespace zorvane::builtin::topic
