#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

// The partitions a publisher or subscriber belongs to; no names is the default partition.
struct PartitionQosPolicy {
  std::vector<std::string> name;

  static constexpr std::string_view type_name() { return "PartitionQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::Partition;

  // Filter field access: `name` (a list) is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const PartitionQosPolicy&, const PartitionQosPolicy&) = default;
};

// Diagnostic form, names as quoted literals: "PartitionQosPolicy { name: [\"a\", \"b\"] }".
std::string debug_string(const PartitionQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
