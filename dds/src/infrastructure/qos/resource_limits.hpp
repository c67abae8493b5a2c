#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos_policy_id.hpp"

namespace zorvane::infrastructure::qos {

// The limits of a history; -1 means unlimited.
struct ResourceLimitsQosPolicy {
  std::int32_t max_samples = -1;
  std::int32_t max_instances = -1;
  std::int32_t max_samples_per_instance = -1;

  static constexpr std::string_view type_name() { return "ResourceLimitsQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::ResourceLimits;

  friend bool operator==(const ResourceLimitsQosPolicy&, const ResourceLimitsQosPolicy&) = default;
};

// The three limits a history enforces, unlimited (-1) read as 2147483647: per instance, the
// keep-last depth (the resource limit is not consulted) or, for keep-all, the resource limit;
// instances, the resource limit for a keyed type, 1 without a key; samples, their product
// saturated to 32 bits, or the resource limit when that is smaller.
struct HistoryLimits {
  std::int32_t max_samples = 0;
  std::int32_t max_instances = 0;
  std::int32_t max_samples_per_instance = 0;

  static HistoryLimits from_qos(const HistoryQosPolicyKind& history,
                                const ResourceLimitsQosPolicy& limits, bool has_key);

  friend bool operator==(const HistoryLimits&, const HistoryLimits&) = default;
};

// Diagnostic form: "ResourceLimitsQosPolicy { max_samples: -1, max_instances: -1,
// max_samples_per_instance: -1 }".
std::string debug_string(const ResourceLimitsQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
