/*
 * Renders the three policies that carry bytes as text through one shared helper, so they differ
 * only in the type name in front.
 */
#include "infrastructure/qos/data_policies.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zorvane::infrastructure::qos {

namespace {

// Byte lists print as decimal numbers: "[1, 2, 3]".
std::string byte_list(const std::vector<std::uint8_t>& bytes) {
  // An empty vector gives "[]", since the join then adds nothing between the brackets.
  return fmt::format("[{}]", fmt::join(bytes, ", "));
}

}  // namespace

std::string debug_string(const UserDataQosPolicy& p) {
  return fmt::format("UserDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

std::string debug_string(const TopicDataQosPolicy& p) {
  return fmt::format("TopicDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

std::string debug_string(const GroupDataQosPolicy& p) {
  return fmt::format("GroupDataQosPolicy {{ value: {} }}", byte_list(p.value));
}

}  // namespace zorvane::infrastructure::qos
