#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"

#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

enum class TypeConsistencyKind : std::uint8_t {
  DisallowTypeCoercion = 0,
  AllowTypeCoercion = 1,
};

// Which differences between a writer's and a reader's type a reader tolerates when matching.
struct TypeConsistencyEnforcementQosPolicy {
  TypeConsistencyKind kind = TypeConsistencyKind::AllowTypeCoercion;
  bool ignore_sequence_bounds = true;
  bool ignore_string_bounds = true;
  bool ignore_member_names = false;
  bool prevent_type_widening = false;
  bool force_type_validation = false;

  static constexpr std::string_view type_name() { return "TypeConsistencyEnforcementQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::TypeConsistencyEnforcement;

  // Filter field access: the five flags as 0 or 1; `kind` is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const TypeConsistencyEnforcementQosPolicy&,
                         const TypeConsistencyEnforcementQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "TypeConsistencyEnforcementQosPolicy { kind:
// AllowTypeCoercion, ignore_sequence_bounds: true, ... }".
std::string debug_string(TypeConsistencyKind kind);
std::string debug_string(const TypeConsistencyEnforcementQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
