/*
 * Holds the state that writer and reader discovery records have in common: identity, names,
 * policies, type description and locators. It is filled by assignment and checks nothing, so
 * keeping related fields consistent, such as a key and its GUID, is up to the code that sets them.
 * Reliability is not among these fields, although both records have one.
 */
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

namespace zorvane::builtin::topic {

// The fields that the discovery records of writers and readers share. A plain value that owns
// everything it holds; a default-constructed one has the default policies and empty identity,
// names, locators and type description.
struct EndpointBuiltinTopicData {
  zorvane::builtin::parameter_list::BuiltinTopicKey key;
  zorvane::builtin::parameter_list::BuiltinTopicKey participant_key;
  types::Guid endpoint_guid;
  std::string topic_name;
  std::string type_name;
  infrastructure::qos::DurabilityQosPolicy durability;
  infrastructure::qos::DeadlineQosPolicy deadline;
  infrastructure::qos::LatencyBudgetQosPolicy latency_budget;
  infrastructure::qos::LivelinessQosPolicy liveliness;
  infrastructure::qos::OwnershipQosPolicy ownership;
  infrastructure::qos::DestinationOrderQosPolicy destination_order;
  infrastructure::qos::UserDataQosPolicy user_data;
  infrastructure::qos::PresentationQosPolicy presentation;
  infrastructure::qos::PartitionQosPolicy partition;
  infrastructure::qos::TopicDataQosPolicy topic_data;
  infrastructure::qos::GroupDataQosPolicy group_data;
  infrastructure::qos::DataRepresentationQosPolicy data_representation;
  // The three type descriptions are independent: each may be absent, and setting one does not fill
  // in the others.
  std::optional<xtypes::TypeIdentifier> type_identifier;
  std::optional<xtypes::TypeObject> type_object;
  std::optional<xtypes::TypeInformation> type_information;
  std::vector<types::Locator> unicast_locator_list;
  std::vector<types::Locator> multicast_locator_list;

  // Returns a copy, which stays valid when the record changes or goes away.
  std::string get_topic_name() const { return topic_name; }
  std::string get_type_name() const { return type_name; }

  // Compares member by member, so a field added above takes part without further work.
  friend bool operator==(const EndpointBuiltinTopicData&,
                         const EndpointBuiltinTopicData&) = default;
};

}  // namespace zorvane::builtin::topic
