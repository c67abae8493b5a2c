#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/topic/endpoint_builtin_topic_data.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/sql_forward.hpp"
#include "serialize/error.hpp"
#include "types/guid.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::builtin::topic {

// The discovery record of one data writer: what a local writer announces, what is kept of a
// remote one, and the DCPSPublication sample. A plain value that owns everything it holds;
// the fields it shares with subscriptions are those of `EndpointBuiltinTopicData`.
//
// A default-constructed record is the one built from the default writer, publisher and topic
// QoS (reliable, 100 ms blocking time); its reliability extension reads the environment when it
// is constructed.
struct PublicationBuiltinTopicData : EndpointBuiltinTopicData {
  infrastructure::qos::DurabilityServiceQosPolicy durability_service;
  infrastructure::qos::ReliabilityQosPolicy reliability{
      infrastructure::qos::ReliabilityQosPolicyKind::Reliable,
      infrastructure::Duration{0, 100'000'000}};
  infrastructure::qos::LifespanQosPolicy lifespan;
  infrastructure::qos::OwnershipStrengthQosPolicy ownership_strength;
  std::optional<zorvane::builtin::parameter_list::KeyHash> key_hash;
  std::optional<std::uint32_t> type_max_size_serialized;
  infrastructure::qos::WriterReliabilityExtensionQosPolicy writer_reliability_extension;
  infrastructure::qos::DataFragQosPolicy data_frag;

  // The policies of the three QoS records that a publication carries; names, GUID, keys,
  // locators and type description stay empty. The writer's history, resource limits,
  // transport priority and data lifecycle, and the publisher's entity factory, are not carried.
  static PublicationBuiltinTopicData from_qos(
      const infrastructure::qos::DataWriterQos& writer_qos,
      const infrastructure::qos::PublisherQos& publisher_qos,
      const infrastructure::qos::TopicQos& topic_qos);

  // The fields that an announcement carries; every other field of the result is absent.
  zorvane::builtin::parameter_list::BuiltinParameters to_builtin_parameters() const;
  // The SEDP announcement: PL_CDR little-endian. Empty (and logged) when encoding fails.
  zorvane::builtin::parameter_list::SharedBytes to_parameter_list() const;
  // A received announcement, encapsulation header included. Fields the list does not carry keep
  // the default record's values; the participant key stays zero without PID_PARTICIPANT_GUID.
  // Fails with the list reader's text.
  static serialize::SerializeResult<PublicationBuiltinTopicData> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  // Filter field access: only `topic_name` and `type_name` yield values; the policies, GUID and
  // keys are reached through dotted paths (`deadline.period.sec`), every other field is refused. A
  // sample of another type gives `BadParameter`.
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const PublicationBuiltinTopicData&,
                         const PublicationBuiltinTopicData&) = default;
};

}  // namespace zorvane::builtin::topic

template <>
struct zorvane::xtypes::DescribedType<zorvane::builtin::topic::PublicationBuiltinTopicData>
    : OwnTypeTag<OwnType::PublicationBuiltinTopicData> {};
