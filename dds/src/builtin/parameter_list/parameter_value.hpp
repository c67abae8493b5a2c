#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "builtin/parameter_list/content_filter.hpp"
#include "builtin/parameter_list/status_info.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/resource_limits.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/protocol_version.hpp"
#include "types/rtps_time.hpp"
#include "types/vendor_id.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_v1.hpp"

namespace zorvane::builtin::parameter_list {

// Bytes that live in a buffer owned by someone else (a received payload). A value holding one
// is valid only while that buffer is.
struct ByteView {
  std::span<const std::uint8_t> bytes;

  friend bool operator==(const ByteView& a, const ByteView& b) {
    return std::ranges::equal(a.bytes, b.bytes);
  }
};

// PID_WRITER_GROUP_INFO as received: the group data is viewed inside the received buffer,
// unlike the group layer's own record, which owns its bytes. Prints as "GroupInfo".
struct GroupInfoView {
  std::uint32_t group_entity_id = 0;
  ByteView group_data;

  friend bool operator==(const GroupInfoView&, const GroupInfoView&) = default;
};

using PropertyList = std::vector<std::pair<std::string, std::string>>;
using KeyHash = std::array<std::uint8_t, 16>;

// The kinds of `ParameterValue`, in declared order; the number is the variant index.
enum class ParameterValueKind : std::uint8_t {
  ProtocolVersion,
  VendorId,
  DomainId,
  Locator,
  ExpectsInlineQos,
  ParticipantLeaseDuration,
  ParticipantGuid,
  EndpointGuid,
  BuiltinEndpointSet,
  EntityName,
  UserData,
  UserDataOwned,
  PropertyList,
  TopicName,
  TypeName,
  Reliability,
  Durability,
  Deadline,
  LatencyBudget,
  Ownership,
  OwnershipStrength,
  Liveliness,
  Partition,
  GroupData,
  TopicData,
  TimeBasedFilter,
  Presentation,
  ContentFilter,
  ContentFilterProperty,
  WriterGroupInfo,
  DestinationOrder,
  HistoryQosPolicy,
  ResourceLimits,
  TransportPriority,
  Lifespan,
  DurabilityService,
  DataRepresentation,
  TypeInformation,
  TypeIdentifierV1,
  TypeConsistencyEnforcement,
  TypeObject,
  TypeObjectV1,
  KeyHash,
  StatusInfo,
  MaxSerializedSize,
  ReceiveBufferSize,
  Sentinel,
  Count,
  Unknown,
};

// The kind's name as the diagnostic form shows it ("TopicName").
std::string_view kind_name(ParameterValueKind kind);

// The decoded value of one parameter. Durations other than those inside QoS policies are kept
// in their wire form. The kinds `UserData`, `GroupData`, `TopicData`, `WriterGroupInfo` and
// `Unknown` borrow their bytes (see `ByteView`).
class ParameterValue {
 public:
  using Variant = std::variant<
      types::ProtocolVersion, types::VendorId, std::uint32_t, types::Locator, bool,
      types::RtpsDuration, types::Guid, types::Guid, std::uint32_t, std::string, ByteView,
      std::vector<std::uint8_t>, PropertyList, std::string, std::string,
      infrastructure::qos::ReliabilityQosPolicy, infrastructure::qos::DurabilityQosPolicyKind,
      types::RtpsDuration, types::RtpsDuration, infrastructure::qos::OwnershipQosPolicyKind,
      std::uint32_t, infrastructure::qos::LivelinessQosPolicy, std::vector<std::string>, ByteView,
      ByteView, types::RtpsDuration, infrastructure::qos::PresentationQosPolicy, ContentFilterInfo,
      ContentFilterProperty, GroupInfoView, infrastructure::qos::DestinationOrderQosPolicyKind,
      infrastructure::qos::HistoryQosPolicy, infrastructure::qos::ResourceLimitsQosPolicy,
      std::uint32_t, types::RtpsDuration, infrastructure::qos::DurabilityServiceQosPolicy,
      std::vector<infrastructure::qos::DataRepresentationId>, xtypes::TypeInformation,
      xtypes::TypeIdentifier, infrastructure::qos::TypeConsistencyEnforcementQosPolicy,
      xtypes::TypeObject, xtypes::TypeObjectV1, KeyHash, StatusInfo, std::uint32_t, std::uint32_t,
      std::monostate, std::uint32_t, ByteView>;

  template <ParameterValueKind K>
  using Payload = std::variant_alternative_t<static_cast<std::size_t>(K), Variant>;

  // A `Sentinel`.
  ParameterValue()
      : value_(std::in_place_index<static_cast<std::size_t>(ParameterValueKind::Sentinel)>) {}

  template <ParameterValueKind K>
  static ParameterValue make(Payload<K> payload) {
    return ParameterValue(
        Variant(std::in_place_index<static_cast<std::size_t>(K)>, std::move(payload)));
  }
  static ParameterValue unknown(std::span<const std::uint8_t> bytes) {
    return make<ParameterValueKind::Unknown>(ByteView{bytes});
  }

  ParameterValueKind kind() const { return static_cast<ParameterValueKind>(value_.index()); }

  // The payload of a value known to be of kind K; any other kind is a programming error.
  template <ParameterValueKind K>
  const Payload<K>& get() const {
    return std::get<static_cast<std::size_t>(K)>(value_);
  }

  // The payload when the value is of kind K; null otherwise.
  template <ParameterValueKind K>
  const Payload<K>* get_if() const {
    return std::get_if<static_cast<std::size_t>(K)>(&value_);
  }

  // The payload when it has type T, whichever kind holds it; null otherwise.
  template <class T>
  const T* payload_if() const {
    return std::visit(
        [](const auto& p) -> const T* {
          if constexpr (std::is_same_v<std::decay_t<decltype(p)>, T>) {
            return &p;
          } else {
            return nullptr;
          }
        },
        value_);
  }

  const Variant& variant() const { return value_; }

  friend bool operator==(const ParameterValue&, const ParameterValue&) = default;

 private:
  explicit ParameterValue(Variant v) : value_(std::move(v)) {}

  Variant value_;
};

static_assert(std::variant_size_v<ParameterValue::Variant> == 49);
static_assert(
    std::is_same_v<ParameterValue::Payload<ParameterValueKind::Sentinel>, std::monostate>);

// One element of a parameter list.
struct Parameter {
  std::uint16_t pid = 0;
  ParameterValue value;

  friend bool operator==(const Parameter&, const Parameter&) = default;
};

// Diagnostic form: the kind name and the payload's own form in parentheses ("Durability(
// DurabilityQosPolicy { kind: Volatile })"); `Sentinel` alone.
std::string debug_string(const ParameterValue& value);
std::string debug_string(const Parameter& parameter);

}  // namespace zorvane::builtin::parameter_list
