/*
 * Renders the durability service policy on one line, leaving the delay and history kind to their
 * own `debug_string` overloads and printing the limits as plain numbers.
 */
#include "infrastructure/qos/durability_service.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(const DurabilityServiceQosPolicy& p) {
  return fmt::format(
      "DurabilityServiceQosPolicy {{ service_cleanup_delay: {}, history_kind: {}, max_samples: "
      "{}, max_instances: {}, max_samples_per_instance: {} }}",
      debug_string(p.service_cleanup_delay), debug_string(p.history_kind), p.max_samples,
      p.max_instances, p.max_samples_per_instance);
}

}  // namespace zorvane::infrastructure::qos
