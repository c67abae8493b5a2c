/*
 * Builds diagnostic text for the lifespan policies; the reference policy nests the name of its
 * kind, the lifespan policy its duration's form.
 */
#include "infrastructure/qos/lifespan.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(const LifespanQosPolicy& p) {
  return fmt::format("LifespanQosPolicy {{ duration: {} }}", debug_string(p.duration));
}

std::string debug_string(LifespanReferenceQosPolicyKind kind) {
  switch (kind) {
    case LifespanReferenceQosPolicyKind::BySourceTimestamp:
      return "BySourceTimestamp";
    case LifespanReferenceQosPolicyKind::ByReceptionTimestamp:
      return "ByReceptionTimestamp";
  }
  // Reached only by a value that is neither enumerator: 2 gives
  // `LifespanReferenceQosPolicyKind(2)`.
  return fmt::format("LifespanReferenceQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const LifespanReferenceQosPolicy& p) {
  return fmt::format("LifespanReferenceQosPolicy {{ kind: {} }}", debug_string(p.kind));
}

}  // namespace zorvane::infrastructure::qos
