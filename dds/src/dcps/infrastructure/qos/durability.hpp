#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dcps/infrastructure/qos_policy_id.hpp"

namespace zorvane::dcps::infrastructure::qos {

enum class DurabilityQosPolicyKind : std::uint8_t {
  Volatile = 0,
  TransientLocal = 1,
  Transient = 2,
  Persistent = 3,
};

// Whether a writer keeps samples for readers that join later.
struct DurabilityQosPolicy {
  DurabilityQosPolicyKind kind = DurabilityQosPolicyKind::Volatile;

  static constexpr std::string_view type_name() { return "DurabilityQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Durability;

  friend bool operator==(const DurabilityQosPolicy&, const DurabilityQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "DurabilityQosPolicy { kind: Volatile }".
std::string debug_string(DurabilityQosPolicyKind kind);
std::string debug_string(const DurabilityQosPolicy& p);

}  // namespace zorvane::dcps::infrastructure::qos
