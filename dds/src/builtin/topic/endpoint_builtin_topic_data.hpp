#pragma once

#include <optional>
#include <string>
#include <vector>

#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::common::builtin::topic {

// The fields that the discovery records of writers and readers share. A plain value that owns
// everything it holds; a default-constructed one has the default policies and empty identity,
// names, locators and type description.
struct EndpointBuiltinTopicData {
  serialize::parameter_list::BuiltinTopicKey key;
  serialize::parameter_list::BuiltinTopicKey participant_key;
  rtps::types::Guid endpoint_guid;
  std::string topic_name;
  std::string type_name;
  dcps::infrastructure::qos::DurabilityQosPolicy durability;
  dcps::infrastructure::qos::DeadlineQosPolicy deadline;
  dcps::infrastructure::qos::LatencyBudgetQosPolicy latency_budget;
  dcps::infrastructure::qos::LivelinessQosPolicy liveliness;
  dcps::infrastructure::qos::OwnershipQosPolicy ownership;
  dcps::infrastructure::qos::DestinationOrderQosPolicy destination_order;
  dcps::infrastructure::qos::UserDataQosPolicy user_data;
  dcps::infrastructure::qos::PresentationQosPolicy presentation;
  dcps::infrastructure::qos::PartitionQosPolicy partition;
  dcps::infrastructure::qos::TopicDataQosPolicy topic_data;
  dcps::infrastructure::qos::GroupDataQosPolicy group_data;
  dcps::infrastructure::qos::DataRepresentationQosPolicy data_representation;
  std::optional<xtypes::TypeIdentifier> type_identifier;
  std::optional<xtypes::TypeObject> type_object;
  std::optional<xtypes::TypeInformation> type_information;
  std::vector<rtps::types::Locator> unicast_locator_list;
  std::vector<rtps::types::Locator> multicast_locator_list;

  std::string get_topic_name() const { return topic_name; }
  std::string get_type_name() const { return type_name; }

  friend bool operator==(const EndpointBuiltinTopicData&,
                         const EndpointBuiltinTopicData&) = default;
};

}  // namespace zorvane::common::builtin::topic
