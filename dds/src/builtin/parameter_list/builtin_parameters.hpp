#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_topic_key.hpp"
#include "builtin/parameter_list/parameter_value.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/time.hpp"
#include "serialize/error.hpp"

namespace zorvane::builtin::parameter_list {

// An encoded list, shared by the caches and messages that send it.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The flat record through which publication, subscription and topic data pass to and from a
// parameter list: one optional field per parameter they can carry. It owns everything it holds.
struct BuiltinParameters {
  std::vector<types::Locator> unicast_locator_list;
  std::vector<types::Locator> multicast_locator_list;
  std::optional<std::string> topic_name;
  std::optional<std::string> type_name;
  std::optional<std::vector<std::uint8_t>> user_data;
  std::optional<std::vector<std::string>> partition;
  std::optional<std::vector<std::uint8_t>> topic_data;
  std::optional<std::vector<std::uint8_t>> group_data;
  std::optional<std::vector<infrastructure::qos::DataRepresentationId>> representation;
  std::optional<xtypes::TypeInformation> type_information;
  // Read only: never written.
  std::optional<xtypes::TypeObject> type_object;
  std::optional<xtypes::TypeIdentifier> type_identifier;
  // Derived from the endpoint and participant GUIDs; never written.
  std::optional<BuiltinTopicKey> key;
  std::optional<BuiltinTopicKey> participant_key;
  std::optional<types::Guid> endpoint_guid;
  std::optional<types::Guid> participant_guid;
  std::optional<infrastructure::qos::DurabilityQosPolicyKind> durability;
  std::optional<infrastructure::qos::DurabilityServiceQosPolicy> durability_service;
  std::optional<infrastructure::Duration> deadline;
  std::optional<infrastructure::Duration> latency_budget;
  std::optional<infrastructure::qos::LivelinessQosPolicy> liveliness;
  std::optional<infrastructure::qos::ReliabilityQosPolicy> reliability;
  std::optional<infrastructure::Duration> lifespan;
  std::optional<infrastructure::qos::OwnershipQosPolicyKind> ownership;
  std::optional<std::int32_t> ownership_strength;
  std::optional<infrastructure::qos::DestinationOrderQosPolicyKind> destination_order;
  std::optional<infrastructure::qos::PresentationQosPolicy> presentation;
  std::optional<infrastructure::Duration> time_based_filter;
  std::optional<infrastructure::qos::HistoryQosPolicy> history;
  std::optional<infrastructure::qos::ResourceLimitsQosPolicy> resource_limits;
  std::optional<std::int32_t> transport_priority;
  std::optional<std::uint32_t> max_serialized_size;
  // Read from a 16-byte PID_KEY_HASH (the list reader keeps it raw).
  std::optional<KeyHash> key_hash;
  std::optional<infrastructure::qos::TypeConsistencyEnforcementQosPolicy> type_consistency;

  // Decodes a payload. One with a PL_CDR_BE or PL_CDR_LE header is read in the header's byte
  // order from the byte after it; other bytes as a little-endian list from the first byte.
  // Malformed parameters are skipped; fails only when the list reader does.
  static serialize::SerializeResult<BuiltinParameters> from_parameter_list(
      std::span<const std::uint8_t> bytes);

  // Stores one parameter in its field when its value has the kind the list reader gives that
  // id; anything else is ignored. A later parameter replaces an earlier one, except that
  // locators accumulate and type identifiers follow their own precedence.
  void apply_parameter(const Parameter& parameter);

  // The present fields as a little-endian list in the fixed discovery order. A failure is
  // logged as "Serialization error: <message>" and answers an empty buffer.
  SharedBytes to_parameter_list() const;

  friend bool operator==(const BuiltinParameters&, const BuiltinParameters&) = default;
};

}  // namespace zorvane::builtin::parameter_list
