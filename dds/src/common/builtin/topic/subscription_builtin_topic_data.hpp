#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "dcps/infrastructure/entity_qos.hpp"
#include "rtps/common/guid.hpp"
#include "rtps/common/locator.hpp"
#include "serialize/parameter_list/builtin_parameters.hpp"
#include "serialize/parameter_list/builtin_topic_key.hpp"
#include "xtypes/own_type_traits.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::common::builtin::topic {

// The discovery record of one data reader: what a local reader announces, what is kept of a
// remote one, and the DCPSSubscription sample. A plain value that owns everything it holds.
//
// A default-constructed record is the one built from the default reader, subscriber and topic
// QoS (best effort, 100 ms blocking time); its reliability extension reads the environment when
// it is constructed.
struct SubscriptionBuiltinTopicData {
  serialize::parameter_list::BuiltinTopicKey key;
  serialize::parameter_list::BuiltinTopicKey participant_key;
  rtps::common::Guid endpoint_guid;
  std::string topic_name;
  std::string type_name;
  dcps::infrastructure::qos::DurabilityQosPolicy durability;
  dcps::infrastructure::qos::DeadlineQosPolicy deadline;
  dcps::infrastructure::qos::LatencyBudgetQosPolicy latency_budget;
  dcps::infrastructure::qos::LivelinessQosPolicy liveliness;
  dcps::infrastructure::qos::ReliabilityQosPolicy reliability;
  dcps::infrastructure::qos::OwnershipQosPolicy ownership;
  dcps::infrastructure::qos::DestinationOrderQosPolicy destination_order;
  dcps::infrastructure::qos::UserDataQosPolicy user_data;
  dcps::infrastructure::qos::TimeBasedFilterQosPolicy time_based_filter;
  dcps::infrastructure::qos::PresentationQosPolicy presentation;
  dcps::infrastructure::qos::PartitionQosPolicy partition;
  dcps::infrastructure::qos::TopicDataQosPolicy topic_data;
  dcps::infrastructure::qos::GroupDataQosPolicy group_data;
  dcps::infrastructure::qos::DataRepresentationQosPolicy data_representation;
  dcps::infrastructure::qos::TypeConsistencyEnforcementQosPolicy type_consistency_enforcement;
  std::optional<xtypes::TypeIdentifier> type_identifier;
  std::optional<xtypes::TypeObject> type_object;
  std::optional<xtypes::TypeInformation> type_information;
  std::vector<rtps::common::Locator> unicast_locator_list;
  std::vector<rtps::common::Locator> multicast_locator_list;
  dcps::infrastructure::qos::ReaderReliabilityExtensionQosPolicy reader_reliability_extension;

  // The policies of the three QoS records that a subscription carries; names, GUID, keys,
  // locators and type description stay empty. The reader's lifespan reference, history,
  // resource limits and data lifecycle are not carried.
  static SubscriptionBuiltinTopicData from_qos(
      const dcps::infrastructure::DataReaderQos& reader_qos,
      const dcps::infrastructure::SubscriberQos& subscriber_qos,
      const dcps::infrastructure::TopicQos& topic_qos);
  // The default record with reliable delivery: how the builtin readers of a remote participant
  // are described.
  static SubscriptionBuiltinTopicData reliable_default();

  std::string get_topic_name() const { return topic_name; }
  std::string get_type_name() const { return type_name; }

  // The GUID, and both keys derived from its prefix.
  void set_guid(const rtps::common::Guid& guid);
  void set_topic_name(std::string name) { topic_name = std::move(name); }
  void set_type_name(std::string name) { type_name = std::move(name); }
  void set_type_identifier(std::optional<xtypes::TypeIdentifier> id) {
    type_identifier = std::move(id);
  }
  void set_type_object(std::optional<xtypes::TypeObject> object) {
    type_object = std::move(object);
  }
  void set_type_information(std::optional<xtypes::TypeInformation> information) {
    type_information = std::move(information);
  }

  // The fields that an announcement carries; every other field of the result is absent.
  serialize::parameter_list::BuiltinParameters to_builtin_parameters() const;
  // A received announcement, encapsulation header included. Fields the list does not carry keep
  // the default record's values (best effort unless PID_RELIABILITY says otherwise). Fails with
  // the list reader's text.
  static tl::expected<SubscriptionBuiltinTopicData, std::string> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  friend bool operator==(const SubscriptionBuiltinTopicData&,
                         const SubscriptionBuiltinTopicData&) = default;
};

}  // namespace zorvane::common::builtin::topic

template <>
struct zorvane::xtypes::DescribedType<zorvane::common::builtin::topic::SubscriptionBuiltinTopicData>
    : OwnTypeTag<OwnType::SubscriptionBuiltinTopicData> {};
