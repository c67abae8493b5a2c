#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure::qos {

// There is no value 0: the stored values are the wire values, and the reliable protocol runs
// for the value 2.
enum class ReliabilityQosPolicyKind : std::uint8_t {
  BestEffort = 1,
  Reliable = 2,
};

// Whether delivery is reliable, and how long a reliable write may block for room.
struct ReliabilityQosPolicy {
  ReliabilityQosPolicyKind kind = ReliabilityQosPolicyKind::BestEffort;
  Duration max_blocking_time{0, 100'000'000};

  static constexpr std::string_view type_name() { return "ReliabilityQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Reliability;

  // Filter field access: `max_blocking_time` into the duration; `kind` is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const ReliabilityQosPolicy&, const ReliabilityQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "ReliabilityQosPolicy { kind: Reliable,
// max_blocking_time: Duration { ... } }".
std::string debug_string(ReliabilityQosPolicyKind kind);
std::string debug_string(const ReliabilityQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
