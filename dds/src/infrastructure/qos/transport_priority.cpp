/*
 * Formats the transport priority policy as diagnostic text, its integer printed in decimal.
 */
#include "infrastructure/qos/transport_priority.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(const TransportPriorityQosPolicy& p) {
  return fmt::format("TransportPriorityQosPolicy {{ value: {} }}", p.value);
}

}  // namespace zorvane::infrastructure::qos
