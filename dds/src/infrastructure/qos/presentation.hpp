#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

enum class PresentationQosAccessScopeKind : std::uint8_t {
  Instance = 0,
  Topic = 1,
  Group = 2,
};

// How far coherent and ordered access reach across the instances of a publisher or
// subscriber.
struct PresentationQosPolicy {
  PresentationQosAccessScopeKind access_scope = PresentationQosAccessScopeKind::Instance;
  bool coherent_access = false;
  bool ordered_access = false;

  static constexpr std::string_view type_name() { return "PresentationQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Presentation;

  // Filter field access: `coherent_access` and `ordered_access` as 0 or 1; `access_scope` is
  // refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const PresentationQosPolicy&, const PresentationQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "PresentationQosPolicy { access_scope: Instance,
// coherent_access: false, ordered_access: false }".
std::string debug_string(PresentationQosAccessScopeKind kind);
std::string debug_string(const PresentationQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
