/*
 * Formats the three byte-valued policies for diagnostics, all through byte_list, so an empty value
 * prints as []. Doubled braces in the format strings print as single ones.
 */
#include "dcps/infrastructure/qos/data_policies.hpp"

#include "dcps/infrastructure/qos/format_internal.hpp"

namespace zorvane::dcps::infrastructure::qos {

std::string debug_string(const UserDataQosPolicy& p) {
  return fmt::format("UserDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

std::string debug_string(const TopicDataQosPolicy& p) {
  return fmt::format("TopicDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

std::string debug_string(const GroupDataQosPolicy& p) {
  return fmt::format("GroupDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

}  // namespace zorvane::dcps::infrastructure::qos
