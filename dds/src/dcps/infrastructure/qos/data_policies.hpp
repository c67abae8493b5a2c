#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dcps/infrastructure/qos_policy_id.hpp"

namespace zorvane::dcps::infrastructure::qos {

// Application bytes attached to a participant, writer or reader and carried in discovery.
struct UserDataQosPolicy {
  std::vector<std::uint8_t> value;

  static constexpr std::string_view type_name() { return "UserDataQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::UserData;

  friend bool operator==(const UserDataQosPolicy&, const UserDataQosPolicy&) = default;
};

// Application bytes attached to a topic.
struct TopicDataQosPolicy {
  std::vector<std::uint8_t> value;

  static constexpr std::string_view type_name() { return "TopicDataQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::TopicData;

  friend bool operator==(const TopicDataQosPolicy&, const TopicDataQosPolicy&) = default;
};

// Application bytes attached to a publisher or subscriber.
struct GroupDataQosPolicy {
  std::vector<std::uint8_t> value;

  static constexpr std::string_view type_name() { return "GroupDataQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::GroupData;

  friend bool operator==(const GroupDataQosPolicy&, const GroupDataQosPolicy&) = default;
};

// Diagnostic forms: "UserDataQosPolicy { value: [1, 2] }".
std::string debug_string(const UserDataQosPolicy& p);
std::string debug_string(const TopicDataQosPolicy& p);
std::string debug_string(const GroupDataQosPolicy& p);

}  // namespace zorvane::dcps::infrastructure::qos
