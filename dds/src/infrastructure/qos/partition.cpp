/*
 * Renders a partition policy as text, its names quoted and in stored order.
 */
#include "infrastructure/qos/partition.hpp"

#include <fmt/format.h>

#include "common/debug_format.hpp"

namespace zorvane::infrastructure::qos {

std::string debug_string(const PartitionQosPolicy& p) {
  std::string names;
  for (const std::string& n : p.name) {
    // The text so far tells whether a separator is due.
    if (!names.empty()) names += ", ";
    names += common::quoted_literal(n);
  }
  return fmt::format("PartitionQosPolicy {{ name: [{}] }}", names);
}

}  // namespace zorvane::infrastructure::qos
