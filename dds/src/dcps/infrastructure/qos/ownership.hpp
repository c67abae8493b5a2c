#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dcps/infrastructure/qos_policy_id.hpp"

namespace zorvane::dcps::infrastructure::qos {

enum class OwnershipQosPolicyKind : std::uint8_t {
  Shared = 0,
  Exclusive = 1,
};

// Whether several writers may update one instance, or only the strongest.
struct OwnershipQosPolicy {
  OwnershipQosPolicyKind kind = OwnershipQosPolicyKind::Shared;

  static constexpr std::string_view type_name() { return "OwnershipQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Ownership;

  friend bool operator==(const OwnershipQosPolicy&, const OwnershipQosPolicy&) = default;
};

// A writer's strength under exclusive ownership.
struct OwnershipStrengthQosPolicy {
  std::int32_t value = 0;

  static constexpr std::string_view type_name() { return "OwnershipStrengthQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::OwnershipStrength;

  friend bool operator==(const OwnershipStrengthQosPolicy&,
                         const OwnershipStrengthQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "OwnershipQosPolicy { kind: Shared }",
// "OwnershipStrengthQosPolicy { value: 0 }".
std::string debug_string(OwnershipQosPolicyKind kind);
std::string debug_string(const OwnershipQosPolicy& p);
std::string debug_string(const OwnershipStrengthQosPolicy& p);

}  // namespace zorvane::dcps::infrastructure::qos
