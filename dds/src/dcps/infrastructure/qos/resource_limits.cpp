/*
 * Renders the resource limits as one line of text, printing an unlimited value as the plain number
 * -1.
 */
#include "dcps/infrastructure/qos/resource_limits.hpp"

#include <fmt/format.h>

namespace zorvane::dcps::infrastructure::qos {

std::string debug_string(const ResourceLimitsQosPolicy& p) {
  return fmt::format(
      "ResourceLimitsQosPolicy {{ max_samples: {}, max_instances: {}, max_samples_per_instance: "
      "{} }}",
      p.max_samples, p.max_instances, p.max_samples_per_instance);
}

}  // namespace zorvane::dcps::infrastructure::qos
