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

// The discovery record of one data writer: what a local writer announces, what is kept of a
// remote one, and the DCPSPublication sample. A plain value that owns everything it holds.
//
// A default-constructed record is the one built from the default writer, publisher and topic
// QoS (reliable, 100 ms blocking time); its reliability extension reads the environment when it
// is constructed.
struct PublicationBuiltinTopicData {
  serialize::parameter_list::BuiltinTopicKey key;
  serialize::parameter_list::BuiltinTopicKey participant_key;
  rtps::common::Guid endpoint_guid;
  std::string topic_name;
  std::string type_name;
  dcps::infrastructure::qos::DurabilityQosPolicy durability;
  dcps::infrastructure::qos::DurabilityServiceQosPolicy durability_service;
  dcps::infrastructure::qos::DeadlineQosPolicy deadline;
  dcps::infrastructure::qos::LatencyBudgetQosPolicy latency_budget;
  dcps::infrastructure::qos::LivelinessQosPolicy liveliness;
  dcps::infrastructure::qos::ReliabilityQosPolicy reliability{
      dcps::infrastructure::qos::ReliabilityQosPolicyKind::Reliable,
      dcps::infrastructure::Duration{0, 100'000'000}};
  dcps::infrastructure::qos::LifespanQosPolicy lifespan;
  dcps::infrastructure::qos::UserDataQosPolicy user_data;
  dcps::infrastructure::qos::OwnershipQosPolicy ownership;
  dcps::infrastructure::qos::OwnershipStrengthQosPolicy ownership_strength;
  dcps::infrastructure::qos::DestinationOrderQosPolicy destination_order;
  dcps::infrastructure::qos::PresentationQosPolicy presentation;
  dcps::infrastructure::qos::PartitionQosPolicy partition;
  dcps::infrastructure::qos::TopicDataQosPolicy topic_data;
  dcps::infrastructure::qos::GroupDataQosPolicy group_data;
  std::optional<serialize::parameter_list::KeyHash> key_hash;
  std::optional<std::uint32_t> type_max_size_serialized;
  dcps::infrastructure::qos::DataRepresentationQosPolicy data_representation;
  std::optional<xtypes::TypeIdentifier> type_identifier;
  std::optional<xtypes::TypeObject> type_object;
  std::optional<xtypes::TypeInformation> type_information;
  std::vector<rtps::common::Locator> unicast_locator_list;
  std::vector<rtps::common::Locator> multicast_locator_list;
  dcps::infrastructure::qos::WriterReliabilityExtensionQosPolicy writer_reliability_extension;
  dcps::infrastructure::qos::DataFragQosPolicy data_frag;

  // The policies of the three QoS records that a publication carries; names, GUID, keys,
  // locators and type description stay empty. The writer's history, resource limits,
  // transport priority and data lifecycle, and the publisher's entity factory, are not carried.
  static PublicationBuiltinTopicData from_qos(
      const dcps::infrastructure::DataWriterQos& writer_qos,
      const dcps::infrastructure::PublisherQos& publisher_qos,
      const dcps::infrastructure::TopicQos& topic_qos);

  std::string get_topic_name() const { return topic_name; }
  std::string get_type_name() const { return type_name; }

  // The fields that an announcement carries; every other field of the result is absent.
  serialize::parameter_list::BuiltinParameters to_builtin_parameters() const;
  // The SEDP announcement: PL_CDR little-endian. Empty (and logged) when encoding fails.
  serialize::parameter_list::SharedBytes to_parameter_list() const;
  // A received announcement, encapsulation header included. Fields the list does not carry keep
  // the default record's values; the participant key stays zero without PID_PARTICIPANT_GUID.
  // Fails with the list reader's text.
  static tl::expected<PublicationBuiltinTopicData, std::string> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  friend bool operator==(const PublicationBuiltinTopicData&,
                         const PublicationBuiltinTopicData&) = default;
};

}  // namespace zorvane::common::builtin::topic

template <>
struct zorvane::xtypes::DescribedType<zorvane::common::builtin::topic::PublicationBuiltinTopicData>
    : OwnTypeTag<OwnType::PublicationBuiltinTopicData> {};
