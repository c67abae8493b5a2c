#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

enum class OwnershipQosPolicyKind : std::uint8_t {
  Shared = 0,
  Exclusive = 1,
};

// Whether several writers may update one instance, or only the strongest.
struct OwnershipQosPolicy {
  OwnershipQosPolicyKind kind = OwnershipQosPolicyKind::Shared;

  static constexpr std::string_view type_name() { return "OwnershipQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Ownership;

  // Filter field access: `kind` is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const OwnershipQosPolicy&, const OwnershipQosPolicy&) = default;
};

// A writer's strength under exclusive ownership.
struct OwnershipStrengthQosPolicy {
  std::int32_t value = 0;

  static constexpr std::string_view type_name() { return "OwnershipStrengthQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::OwnershipStrength;

  // Filter field access: `value` as an integer.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const OwnershipStrengthQosPolicy&,
                         const OwnershipStrengthQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "OwnershipQosPolicy { kind: Shared }",
// "OwnershipStrengthQosPolicy { value: 0 }".
std::string debug_string(OwnershipQosPolicyKind kind);
std::string debug_string(const OwnershipQosPolicy& p);
std::string debug_string(const OwnershipStrengthQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
