#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "serialize/error.hpp"

namespace zorvane::common::builtin::topic {

// The discovery record of a topic, with the policies of its TopicQos. A plain value; a
// default-constructed record holds the default TopicQos policies.
struct TopicBuiltinTopicData {
  serialize::parameter_list::BuiltinTopicKey key;
  std::string name;
  std::string type_name;
  dcps::infrastructure::qos::DurabilityQosPolicy durability;
  dcps::infrastructure::qos::DurabilityServiceQosPolicy durability_service;
  dcps::infrastructure::qos::DeadlineQosPolicy deadline;
  dcps::infrastructure::qos::LatencyBudgetQosPolicy latency_budget;
  dcps::infrastructure::qos::LivelinessQosPolicy liveliness;
  dcps::infrastructure::qos::ReliabilityQosPolicy reliability;
  dcps::infrastructure::qos::TransportPriorityQosPolicy transport_priority;
  dcps::infrastructure::qos::LifespanQosPolicy lifespan;
  dcps::infrastructure::qos::DestinationOrderQosPolicy destination_order;
  dcps::infrastructure::qos::HistoryQosPolicy history;
  dcps::infrastructure::qos::ResourceLimitsQosPolicy resource_limits;
  dcps::infrastructure::qos::OwnershipQosPolicy ownership;
  dcps::infrastructure::qos::TopicDataQosPolicy topic_data;

  // Name, type name and the policies; the key is not carried.
  serialize::parameter_list::BuiltinParameters to_builtin_parameters() const;
  // The list back into a record, starting from the default one; the key stays zero. Fails with
  // the list reader's text.
  static serialize::SerializeResult<TopicBuiltinTopicData> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  friend bool operator==(const TopicBuiltinTopicData&, const TopicBuiltinTopicData&) = default;
};

}  // namespace zorvane::common::builtin::topic
