#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure::qos {

// How long a written sample stays valid.
struct LifespanQosPolicy {
  Duration duration = kDurationInfinite;

  static constexpr std::string_view type_name() { return "LifespanQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Lifespan;

  // Filter field access: `duration.sec` and `duration.nanosec`.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const LifespanQosPolicy&, const LifespanQosPolicy&) = default;
};

// Note the order: value 0 is `BySourceTimestamp` here, while it is `ByReceptionTimestamp` in
// `DestinationOrderQosPolicyKind`.
enum class LifespanReferenceQosPolicyKind : std::uint8_t {
  BySourceTimestamp = 0,
  ByReceptionTimestamp = 1,
};

// Reader side: whether a sample's lifespan counts from its source timestamp or from its
// reception. It has no policy id.
struct LifespanReferenceQosPolicy {
  LifespanReferenceQosPolicyKind kind = LifespanReferenceQosPolicyKind::BySourceTimestamp;

  static constexpr std::string_view type_name() { return "LifespanReferenceQosPolicy"; }

  friend bool operator==(const LifespanReferenceQosPolicy&,
                         const LifespanReferenceQosPolicy&) = default;
};

// Diagnostic forms: "LifespanQosPolicy { duration: Duration { ... } }", the variant name,
// "LifespanReferenceQosPolicy { kind: BySourceTimestamp }".
std::string debug_string(const LifespanQosPolicy& p);
std::string debug_string(LifespanReferenceQosPolicyKind kind);
std::string debug_string(const LifespanReferenceQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
