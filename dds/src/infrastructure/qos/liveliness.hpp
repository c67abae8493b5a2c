#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure::qos {

enum class LivelinessQosPolicyKind : std::uint8_t {
  Automatic = 0,
  ManualByParticipant = 1,
  ManualByTopic = 2,
};

// How a writer shows it is alive, and how long a lease lasts without a sign of it.
struct LivelinessQosPolicy {
  LivelinessQosPolicyKind kind = LivelinessQosPolicyKind::Automatic;
  Duration lease_duration = kDurationInfinite;

  static constexpr std::string_view type_name() { return "LivelinessQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Liveliness;

  // Filter field access: `lease_duration` into the duration; `kind` is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const LivelinessQosPolicy&, const LivelinessQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "LivelinessQosPolicy { kind: Automatic,
// lease_duration: Duration { ... } }".
std::string debug_string(LivelinessQosPolicyKind kind);
std::string debug_string(const LivelinessQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
