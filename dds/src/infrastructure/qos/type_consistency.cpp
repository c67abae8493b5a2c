/*
 * Renders the type consistency policy and its kind as diagnostic text, the policy form using the
 * kind's own overload.
 */
#include "infrastructure/qos/type_consistency.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(TypeConsistencyKind kind) {
  switch (kind) {
    case TypeConsistencyKind::DisallowTypeCoercion:
      return "DisallowTypeCoercion";
    case TypeConsistencyKind::AllowTypeCoercion:
      return "AllowTypeCoercion";
  }
  // Only a value without an enumerator gets here; 5 prints as TypeConsistencyKind(5).
  return fmt::format("TypeConsistencyKind({})", static_cast<int>(kind));
}

std::string debug_string(const TypeConsistencyEnforcementQosPolicy& p) {
  // Placeholders are filled by position, so a new field must take the same place in both lists.
  return fmt::format(
      "TypeConsistencyEnforcementQosPolicy {{ kind: {}, ignore_sequence_bounds: {}, "
      "ignore_string_bounds: {}, ignore_member_names: {}, prevent_type_widening: {}, "
      "force_type_validation: {} }}",
      debug_string(p.kind), p.ignore_sequence_bounds, p.ignore_string_bounds, p.ignore_member_names,
      p.prevent_type_widening, p.force_type_validation);
}

}  // namespace zorvane::infrastructure::qos
