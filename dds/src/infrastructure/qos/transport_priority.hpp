#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"

namespace zorvane::infrastructure::qos {

// A priority hint for the transport that carries a writer's data.
struct TransportPriorityQosPolicy {
  std::int32_t value = 0;

  static constexpr std::string_view type_name() { return "TransportPriorityQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::TransportPriority;

  friend bool operator==(const TransportPriorityQosPolicy&,
                         const TransportPriorityQosPolicy&) = default;
};

// Diagnostic form: "TransportPriorityQosPolicy { value: 0 }".
std::string debug_string(const TransportPriorityQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
