/*
 * Formats the deadline, latency budget and time-based filter policies as diagnostic text, leaving
 * the duration inside each to its own debug_string.
 */
#include "infrastructure/qos/time_policies.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(const DeadlineQosPolicy& p) {
  // Doubled braces print as one literal brace; the single pair takes the argument.
  return fmt::format("DeadlineQosPolicy {{ period: {} }}", debug_string(p.period));
}

std::string debug_string(const LatencyBudgetQosPolicy& p) {
  return fmt::format("LatencyBudgetQosPolicy {{ duration: {} }}", debug_string(p.duration));
}

std::string debug_string(const TimeBasedFilterQosPolicy& p) {
  return fmt::format("TimeBasedFilterQosPolicy {{ minimum_separation: {} }}",
                     debug_string(p.minimum_separation));
}

}  // namespace zorvane::infrastructure::qos
