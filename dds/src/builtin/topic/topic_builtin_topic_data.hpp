#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "serialize/error.hpp"

namespace zorvane::builtin::topic {

// The discovery record of a topic, with the policies of its TopicQos. A plain value; a
// default-constructed record holds the default TopicQos policies.
struct TopicBuiltinTopicData {
  zorvane::builtin::parameter_list::BuiltinTopicKey key;
  std::string name;
  std::string type_name;
  infrastructure::qos::DurabilityQosPolicy durability;
  infrastructure::qos::DurabilityServiceQosPolicy durability_service;
  infrastructure::qos::DeadlineQosPolicy deadline;
  infrastructure::qos::LatencyBudgetQosPolicy latency_budget;
  infrastructure::qos::LivelinessQosPolicy liveliness;
  infrastructure::qos::ReliabilityQosPolicy reliability;
  infrastructure::qos::TransportPriorityQosPolicy transport_priority;
  infrastructure::qos::LifespanQosPolicy lifespan;
  infrastructure::qos::DestinationOrderQosPolicy destination_order;
  infrastructure::qos::HistoryQosPolicy history;
  infrastructure::qos::ResourceLimitsQosPolicy resource_limits;
  infrastructure::qos::OwnershipQosPolicy ownership;
  infrastructure::qos::TopicDataQosPolicy topic_data;

  // Name, type name and the policies; the key is not carried.
  zorvane::builtin::parameter_list::BuiltinParameters to_builtin_parameters() const;
  // The list back into a record, starting from the default one; the key stays zero. Fails with
  // the list reader's text.
  static serialize::SerializeResult<TopicBuiltinTopicData> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  friend bool operator==(const TopicBuiltinTopicData&, const TopicBuiltinTopicData&) = default;
};

}  // namespace zorvane::builtin::topic
