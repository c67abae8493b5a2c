#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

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

  // Filter field access: `kind` is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const DurabilityQosPolicy&, const DurabilityQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "DurabilityQosPolicy { kind: Volatile }".
std::string debug_string(DurabilityQosPolicyKind kind);
std::string debug_string(const DurabilityQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
