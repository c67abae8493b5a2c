/*
 * Builds diagnostic text for the ownership policy, through the name of its kind, and for a
 * writer's ownership strength.
 */
#include "infrastructure/qos/ownership.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(OwnershipQosPolicyKind kind) {
  switch (kind) {
    case OwnershipQosPolicyKind::Shared:
      return "Shared";
    case OwnershipQosPolicyKind::Exclusive:
      return "Exclusive";
  }
  // A value that is neither enumerator is shown by number: 2 gives `OwnershipQosPolicyKind(2)`.
  return fmt::format("OwnershipQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const OwnershipQosPolicy& p) {
  return fmt::format("OwnershipQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

std::string debug_string(const OwnershipStrengthQosPolicy& p) {
  return fmt::format("OwnershipStrengthQosPolicy {{ value: {} }}", p.value);
}

}  // namespace zorvane::infrastructure::qos
