/*
 * Renders the destination order kind and its policy as text, the policy form reusing the kind
 * form.
 */
#include "infrastructure/qos/destination_order.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(DestinationOrderQosPolicyKind kind) {
  switch (kind) {
    case DestinationOrderQosPolicyKind::ByReceptionTimestamp:
      return "ByReceptionTimestamp";
    case DestinationOrderQosPolicyKind::BySourceTimestamp:
      return "BySourceTimestamp";
  }
  // Reached when the value matches no enumerator, so 5 prints as
  // "DestinationOrderQosPolicyKind(5)".
  return fmt::format("DestinationOrderQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const DestinationOrderQosPolicy& p) {
  return fmt::format("DestinationOrderQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

}  // namespace zorvane::infrastructure::qos
