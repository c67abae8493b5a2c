#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

// Application bytes attached to a participant, writer or reader and carried in discovery.
struct UserDataQosPolicy {
  std::vector<std::uint8_t> value;

  static constexpr std::string_view type_name() { return "UserDataQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::UserData;

  // Filter field access: `value` is an octet list, which filters cannot read.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const UserDataQosPolicy&, const UserDataQosPolicy&) = default;
};

// Application bytes attached to a topic.
struct TopicDataQosPolicy {
  std::vector<std::uint8_t> value;

  static constexpr std::string_view type_name() { return "TopicDataQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::TopicData;

  // Filter field access: `value` is an octet list, which filters cannot read.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const TopicDataQosPolicy&, const TopicDataQosPolicy&) = default;
};

// Application bytes attached to a publisher or subscriber.
struct GroupDataQosPolicy {
  std::vector<std::uint8_t> value;

  static constexpr std::string_view type_name() { return "GroupDataQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::GroupData;

  // Filter field access: `value` is an octet list, which filters cannot read.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const GroupDataQosPolicy&, const GroupDataQosPolicy&) = default;
};

// Diagnostic forms: "UserDataQosPolicy { value: [1, 2] }".
std::string debug_string(const UserDataQosPolicy& p);
std::string debug_string(const TopicDataQosPolicy& p);
std::string debug_string(const GroupDataQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
