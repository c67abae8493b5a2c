/*
 * Renders the durability kind and its policy as text, the policy form embedding the kind form.
 */
#include "infrastructure/qos/durability.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(DurabilityQosPolicyKind kind) {
  switch (kind) {
    case DurabilityQosPolicyKind::Volatile:
      return "Volatile";
    case DurabilityQosPolicyKind::TransientLocal:
      return "TransientLocal";
    case DurabilityQosPolicyKind::Transient:
      return "Transient";
    case DurabilityQosPolicyKind::Persistent:
      return "Persistent";
  }
  // There is no default case, so an unlisted value falls through to here: 9 prints as
  // "DurabilityQosPolicyKind(9)".
  return fmt::format("DurabilityQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const DurabilityQosPolicy& p) {
  return fmt::format("DurabilityQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

}  // namespace zorvane::infrastructure::qos
