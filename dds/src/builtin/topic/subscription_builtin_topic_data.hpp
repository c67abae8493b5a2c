#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/topic/endpoint_builtin_topic_data.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/sql_forward.hpp"
#include "serialize/error.hpp"
#include "types/guid.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::builtin::topic {

// The discovery record of one data reader: what a local reader announces, what is kept of a
// remote one, and the DCPSSubscription sample. A plain value that owns everything it holds.
//
// A default-constructed record is the one built from the default reader, subscriber and topic
// QoS (best effort, 100 ms blocking time); its reliability extension reads the environment when
// it is constructed.
struct SubscriptionBuiltinTopicData : EndpointBuiltinTopicData {
  infrastructure::qos::ReliabilityQosPolicy reliability;
  infrastructure::qos::TimeBasedFilterQosPolicy time_based_filter;
  infrastructure::qos::TypeConsistencyEnforcementQosPolicy type_consistency_enforcement;
  infrastructure::qos::ReaderReliabilityExtensionQosPolicy reader_reliability_extension;

  // The policies of the three QoS records that a subscription carries; names, GUID, keys,
  // locators and type description stay empty. The reader's lifespan reference, history,
  // resource limits and data lifecycle are not carried.
  static SubscriptionBuiltinTopicData from_qos(
      const infrastructure::qos::DataReaderQos& reader_qos,
      const infrastructure::qos::SubscriberQos& subscriber_qos,
      const infrastructure::qos::TopicQos& topic_qos);
  // The default record with reliable delivery: how the builtin readers of a remote participant
  // are described.
  static SubscriptionBuiltinTopicData reliable_default();

  // The GUID, and both keys derived from its prefix.
  void set_guid(const types::Guid& guid);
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
  zorvane::builtin::parameter_list::BuiltinParameters to_builtin_parameters() const;
  // A received announcement, encapsulation header included. Fields the list does not carry keep
  // the default record's values (best effort unless PID_RELIABILITY says otherwise). Fails with
  // the list reader's text.
  static serialize::SerializeResult<SubscriptionBuiltinTopicData> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  // Filter field access: as for publications, over the reader's fields; writer-only names such as
  // `lifespan` are unknown here.
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const SubscriptionBuiltinTopicData&,
                         const SubscriptionBuiltinTopicData&) = default;
};

}  // namespace zorvane::builtin::topic

template <>
struct zorvane::xtypes::DescribedType<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
    : OwnTypeTag<OwnType::SubscriptionBuiltinTopicData> {};
