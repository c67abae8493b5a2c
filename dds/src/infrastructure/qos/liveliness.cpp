/*
 * Builds diagnostic text for the liveliness policy from the name of its kind and the lease
 * duration's own form.
 */
#include "infrastructure/qos/liveliness.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(LivelinessQosPolicyKind kind) {
  switch (kind) {
    case LivelinessQosPolicyKind::Automatic:
      return "Automatic";
    case LivelinessQosPolicyKind::ManualByParticipant:
      return "ManualByParticipant";
    case LivelinessQosPolicyKind::ManualByTopic:
      return "ManualByTopic";
  }
  // A value outside the three enumerators ends up here and keeps its number: 3 gives
  // `LivelinessQosPolicyKind(3)`.
  return fmt::format("LivelinessQosPolicyKind({})", static_cast<int>(kind));
}

std::string debug_string(const LivelinessQosPolicy& p) {
  return fmt::format("LivelinessQosPolicy {{ kind: {}, lease_duration: {} }}", debug_string(p.kind),
                     debug_string(p.lease_duration));
}

}  // namespace zorvane::infrastructure::qos
