#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure::qos {

// The history and limits of the service that keeps transient and persistent data; the
// history depth travels inside `history_kind`.
struct DurabilityServiceQosPolicy {
  Duration service_cleanup_delay;
  HistoryQosPolicyKind history_kind;
  std::int32_t max_samples = -1;
  std::int32_t max_instances = -1;
  std::int32_t max_samples_per_instance = -1;

  static constexpr std::string_view type_name() { return "DurabilityServiceQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::DurabilityService;

  // Filter field access: `service_cleanup_delay` into the duration, the three limits as integers;
  // `history_kind` is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const DurabilityServiceQosPolicy&,
                         const DurabilityServiceQosPolicy&) = default;
};

// Diagnostic form: "DurabilityServiceQosPolicy { service_cleanup_delay: Duration { ... },
// history_kind: KeepLast(1), max_samples: -1, ... }".
std::string debug_string(const DurabilityServiceQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
