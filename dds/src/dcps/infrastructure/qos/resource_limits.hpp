/*
 * Holds the limits on samples and instances that a history is made with, each unlimited unless
 * set, along with the policy's name and id.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dcps/infrastructure/qos_policy_id.hpp"

namespace zorvane::dcps::infrastructure::qos {

// The limits of a history; -1 means unlimited.
struct ResourceLimitsQosPolicy {
  std::int32_t max_samples = -1;
  std::int32_t max_instances = -1;
  std::int32_t max_samples_per_instance = -1;

  static constexpr std::string_view type_name() { return "ResourceLimitsQosPolicy"; }
  // Ties the policy to id 14 in reports.
  static constexpr QosPolicyId kPolicyId = QosPolicyId::ResourceLimits;

  // Equal only when all three limits match.
  friend bool operator==(const ResourceLimitsQosPolicy&, const ResourceLimitsQosPolicy&) = default;
};

// Diagnostic form: "ResourceLimitsQosPolicy { max_samples: -1, max_instances: -1,
// max_samples_per_instance: -1 }".
std::string debug_string(const ResourceLimitsQosPolicy& p);

}  // namespace zorvane::dcps::infrastructure::qos
