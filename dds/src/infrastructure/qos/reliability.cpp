/*
 * Renders the reliability policy and its kind as diagnostic text, the policy form calling the
 * overloads for its two fields.
 */
#include "infrastructure/qos/reliability.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(ReliabilityQosPolicyKind kind) {
  switch (kind) {
    case ReliabilityQosPolicyKind::BestEffort:
      return "BestEffort";
    case ReliabilityQosPolicyKind::Reliable:
      return "Reliable";
  }
  // Reached by a value outside the enumerators: 7 prints as ReliabilityQosPolicyKind(7).
  return fmt::format("ReliabilityQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const ReliabilityQosPolicy& p) {
  return fmt::format("ReliabilityQosPolicy {{ kind: {}, max_blocking_time: {} }}",
                     debug_string(p.kind), debug_string(p.max_blocking_time));
}

}  // namespace zorvane::infrastructure::qos
