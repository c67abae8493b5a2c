#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

// Value 0 is `ByReceptionTimestamp` here but `BySourceTimestamp` in
// `LifespanReferenceQosPolicyKind`.
enum class DestinationOrderQosPolicyKind : std::uint8_t {
  ByReceptionTimestamp = 0,
  BySourceTimestamp = 1,
};

// Which timestamp orders the samples of an instance at the reader.
struct DestinationOrderQosPolicy {
  DestinationOrderQosPolicyKind kind = DestinationOrderQosPolicyKind::ByReceptionTimestamp;

  static constexpr std::string_view type_name() { return "DestinationOrderQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::DestinationOrder;

  // Filter field access: `kind` is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const DestinationOrderQosPolicy&,
                         const DestinationOrderQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "DestinationOrderQosPolicy { kind:
// ByReceptionTimestamp }".
std::string debug_string(DestinationOrderQosPolicyKind kind);
std::string debug_string(const DestinationOrderQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
