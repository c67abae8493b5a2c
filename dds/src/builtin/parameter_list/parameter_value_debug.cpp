/*
 * Builds the diagnostic text of parameters and their values. A parameter's text holds its id, the
 * id's name and the text of its value, which in turn joins the kind's name with the payload's own
 * form. A switch over the kind picks that form, using the small helpers here for byte lists,
 * quoted strings, durations and type information, and the debug functions of the QoS, types and
 * xtypes code for the rest. Nothing is kept between calls.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_value.hpp"
#include "common/debug_format.hpp"
#include "xtypes/type_object_debug.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

namespace qos = infrastructure::qos;
using K = ParameterValueKind;

// fmt prints uint8_t elements as decimal numbers, not characters, so the bytes 1 and 255 give "[1,
// 255]".
std::string bytes_text(std::span<const std::uint8_t> bytes) {
  return fmt::format("[{}]", fmt::join(bytes, ", "));
}

// "[a, b]" with each item shown by `show`.
template <class Range, class Show>
std::string list_text(const Range& items, Show show) {
  std::string out = "[";
  for (const auto& item : items) {
    // The opening bracket makes the size 1, so a larger size means that an item is already there.
    // This needs a `show` that never returns empty text for the first item.
    if (out.size() > 1) out += ", ";
    out += show(item);
  }
  return out + "]";
}

std::string quoted(const std::string& text) { return common::quoted_literal(text); }

// Shows the two stored fields as they are, without turning the fraction into decimal seconds. The
// doubled braces are fmt's escape for literal ones.
std::string debug_of(const types::RtpsDuration& d) {
  return fmt::format("RtpsDuration {{ seconds: {}, fraction: {} }}", d.seconds, d.fraction);
}

std::string debug_of(const xtypes::TypeIdentifierWithSize& t) {
  return fmt::format("TypeIdentifierWithSize {{ type_id: {}, typeobject_serialized_size: {} }}",
                     xtypes::debug_string(t.type_id), t.typeobject_serialized_size);
}

// Must stay below the overload for TypeIdentifierWithSize, which it uses for its own identifier
// and for each dependency.
std::string debug_of(const xtypes::TypeIdentifierWithDependencies& t) {
  return fmt::format(
      "TypeIdentifierWithDependencies {{ typeid_with_size: {}, dependent_typeids: {} }}",
      debug_of(t.typeid_with_size),
      list_text(t.dependent_typeids, [](const auto& d) { return debug_of(d); }));
}

// Gives the text that goes between the parentheses. Kinds with a payload type of their own use
// get; kinds that share a type and a form are grouped and use payload_if, which looks at the type
// alone. The switch has no default, so a compiler that warns about unhandled enumerators can point
// out a new kind.
std::string payload_text(const ParameterValue& value) {
  switch (value.kind()) {
    case K::ProtocolVersion: {
      const auto& p = value.get<K::ProtocolVersion>();
      return fmt::format("ProtocolVersion {{ major: {}, minor: {} }}", p.major, p.minor);
    }
    case K::VendorId:
      return bytes_text(value.get<K::VendorId>());
    case K::Locator:
      return types::debug_string(value.get<K::Locator>());
    case K::ExpectsInlineQos:
      return value.get<K::ExpectsInlineQos>() ? "true" : "false";
    case K::ParticipantLeaseDuration:
    case K::Deadline:
    case K::LatencyBudget:
    case K::TimeBasedFilter:
    case K::Lifespan:
      // The dereference relies on each kind in this group holding an RtpsDuration. A kind with
      // another payload type added here would get a null pointer; the same holds for the other
      // groups below.
      return debug_of(*value.payload_if<types::RtpsDuration>());
    case K::ParticipantGuid:
    case K::EndpointGuid:
      return types::debug_string(*value.payload_if<types::Guid>());
    case K::EntityName:
    case K::TopicName:
    case K::TypeName:
      return quoted(*value.payload_if<std::string>());
    case K::UserData:
    case K::GroupData:
    case K::TopicData:
    case K::Unknown:
      // These bytes are borrowed, so the received buffer must still be alive when the text is
      // made.
      return bytes_text(value.payload_if<ByteView>()->bytes);
    case K::UserDataOwned:
      return bytes_text(value.get<K::UserDataOwned>());
    case K::PropertyList:
      return list_text(value.get<K::PropertyList>(), [](const auto& property) {
        return fmt::format("({}, {})", quoted(property.first), quoted(property.second));
      });
    case K::Reliability:
      return qos::debug_string(value.get<K::Reliability>());
    case K::Durability:
      // The value holds only the bare kind, so it is wrapped in its policy struct to print in the
      // policy's form. Ownership and destination order do the same.
      return qos::debug_string(qos::DurabilityQosPolicy{value.get<K::Durability>()});
    case K::Ownership:
      return qos::debug_string(qos::OwnershipQosPolicy{value.get<K::Ownership>()});
    case K::Liveliness:
      return qos::debug_string(value.get<K::Liveliness>());
    case K::Partition:
      return list_text(value.get<K::Partition>(), quoted);
    case K::Presentation:
      return qos::debug_string(value.get<K::Presentation>());
    case K::ContentFilter:
      return debug_string(value.get<K::ContentFilter>());
    case K::ContentFilterProperty:
      return debug_string(value.get<K::ContentFilterProperty>());
    case K::WriterGroupInfo: {
      const GroupInfoView& g = value.get<K::WriterGroupInfo>();
      // Printed as GroupInfo although the type is GroupInfoView, so the borrowed view does not
      // show in the text.
      return fmt::format("GroupInfo {{ group_entity_id: {}, group_data: {} }}", g.group_entity_id,
                         bytes_text(g.group_data.bytes));
    }
    case K::DestinationOrder:
      return qos::debug_string(qos::DestinationOrderQosPolicy{value.get<K::DestinationOrder>()});
    case K::HistoryQosPolicy:
      return qos::debug_string(value.get<K::HistoryQosPolicy>());
    case K::ResourceLimits:
      return qos::debug_string(value.get<K::ResourceLimits>());
    case K::DurabilityService:
      return qos::debug_string(value.get<K::DurabilityService>());
    case K::DataRepresentation:
      return list_text(value.get<K::DataRepresentation>(),
                       [](auto id) { return qos::debug_string(id); });
    case K::TypeInformation: {
      const auto& t = value.get<K::TypeInformation>();
      return fmt::format("TypeInformation {{ minimal: {}, complete: {} }}", debug_of(t.minimal),
                         debug_of(t.complete));
    }
    case K::TypeIdentifierV1:
      return xtypes::debug_string(value.get<K::TypeIdentifierV1>());
    case K::TypeConsistencyEnforcement:
      return qos::debug_string(value.get<K::TypeConsistencyEnforcement>());
    case K::TypeObject:
      return xtypes::debug_string(value.get<K::TypeObject>());
    case K::TypeObjectV1:
      return xtypes::debug_string(value.get<K::TypeObjectV1>());
    case K::KeyHash:
      return bytes_text(value.get<K::KeyHash>());
    case K::StatusInfo:
      return debug_string(value.get<K::StatusInfo>());
    case K::Sentinel:
      // debug_string returns before it gets here for a sentinel; the case keeps the switch
      // complete.
      return {};
    case K::DomainId:
    case K::BuiltinEndpointSet:
    case K::OwnershipStrength:
    case K::TransportPriority:
    case K::MaxSerializedSize:
    case K::ReceiveBufferSize:
    case K::Count:
      // These kinds all hold a plain 32-bit number, which is why only the kind name in front tells
      // them apart.
      return fmt::format("{}", *value.payload_if<std::uint32_t>());
  }
  // Each of the 49 enumerators returns above, so this only closes the function for values outside
  // the enum.
  return {};
}

}  // namespace

std::string_view kind_name(ParameterValueKind kind) {
  // Indexed by the enumerator's number, so the order must match ParameterValueKind: DomainId is 2
  // and finds the third name. The array size rejects a surplus name, but a missing one would leave
  // an empty name at the end and a swapped pair would go unnoticed. A new kind needs its entry at
  // the same place here, in the enum and in the variant.
  static constexpr std::array<std::string_view, 49> kNames{
      "ProtocolVersion",
      "VendorId",
      "DomainId",
      "Locator",
      "ExpectsInlineQos",
      "ParticipantLeaseDuration",
      "ParticipantGuid",
      "EndpointGuid",
      "BuiltinEndpointSet",
      "EntityName",
      "UserData",
      "UserDataOwned",
      "PropertyList",
      "TopicName",
      "TypeName",
      "Reliability",
      "Durability",
      "Deadline",
      "LatencyBudget",
      "Ownership",
      "OwnershipStrength",
      "Liveliness",
      "Partition",
      "GroupData",
      "TopicData",
      "TimeBasedFilter",
      "Presentation",
      "ContentFilter",
      "ContentFilterProperty",
      "WriterGroupInfo",
      "DestinationOrder",
      "HistoryQosPolicy",
      "ResourceLimits",
      "TransportPriority",
      "Lifespan",
      "DurabilityService",
      "DataRepresentation",
      "TypeInformation",
      "TypeIdentifierV1",
      "TypeConsistencyEnforcement",
      "TypeObject",
      "TypeObjectV1",
      "KeyHash",
      "StatusInfo",
      "MaxSerializedSize",
      "ReceiveBufferSize",
      "Sentinel",
      "Count",
      "Unknown",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

std::string debug_string(const ParameterValue& value) {
  // A sentinel has no payload, so it prints without parentheses.
  if (value.kind() == K::Sentinel) return std::string(kind_name(value.kind()));
  return fmt::format("{}({})", kind_name(value.kind()), payload_text(value));
}

std::string debug_string(const Parameter& parameter) {
  // The id is padded to four hex digits; a sentinel gives "Parameter { pid: 0x0001 (PID_SENTINEL),
  // value: Sentinel }".
  return fmt::format("Parameter {{ pid: 0x{:04x} ({}), value: {} }}", parameter.pid,
                     parameter_id_name(parameter.pid), debug_string(parameter.value));
}

// Includes its own type name, so inside a ParameterValue the name shows twice: a value of 1 prints
// as "StatusInfo(StatusInfo(1))".
std::string debug_string(StatusInfo info) { return fmt::format("StatusInfo({})", info.value); }

}  // namespace zorvane::builtin::parameter_list
