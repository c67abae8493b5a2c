#pragma once

#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure::qos {

// The longest expected span between two samples of an instance.
struct DeadlineQosPolicy {
  Duration period = kDurationInfinite;

  static constexpr std::string_view type_name() { return "DeadlineQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Deadline;

  // Filter field access: `period.sec` and `period.nanosec`.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const DeadlineQosPolicy&, const DeadlineQosPolicy&) = default;
};

// The delay the application accepts between writing and delivery (a hint).
struct LatencyBudgetQosPolicy {
  Duration duration = kDurationZero;

  static constexpr std::string_view type_name() { return "LatencyBudgetQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::LatencyBudget;

  // Filter field access: `duration.sec` and `duration.nanosec`.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const LatencyBudgetQosPolicy&, const LatencyBudgetQosPolicy&) = default;
};

// The shortest span between two samples of an instance that a reader wants to see.
struct TimeBasedFilterQosPolicy {
  Duration minimum_separation = kDurationZero;

  static constexpr std::string_view type_name() { return "TimeBasedFilterQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::TimeBasedFilter;

  // Filter field access: `minimum_separation.sec` and `.nanosec`.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const TimeBasedFilterQosPolicy&,
                         const TimeBasedFilterQosPolicy&) = default;
};

// Diagnostic forms: "DeadlineQosPolicy { period: Duration { sec: 1, nanosec: 0 } }".
std::string debug_string(const DeadlineQosPolicy& p);
std::string debug_string(const LatencyBudgetQosPolicy& p);
std::string debug_string(const TimeBasedFilterQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
