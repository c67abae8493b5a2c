/*
 * Derives the limits a history enforces from its kind, the resource limits and whether the type
 * has a key; the total comes last because the other two cap it.
 */
#include "infrastructure/qos/resource_limits.hpp"

#include <algorithm>
#include <limits>

namespace zorvane::infrastructure::qos {

namespace {

constexpr std::int32_t kUnlimited = std::numeric_limits<std::int32_t>::max();

std::int32_t unlimited_as_max(std::int32_t limit) { return limit == -1 ? kUnlimited : limit; }

// Multiplies in 64 bits, where 32-bit factors cannot overflow, then clamps.
std::int32_t saturated_product(std::int32_t a, std::int32_t b) {
  const std::int64_t product = std::int64_t{a} * b;
  if (product > kUnlimited) return kUnlimited;
  if (product < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(product);
}

}  // namespace

HistoryLimits HistoryLimits::from_qos(const HistoryQosPolicyKind& history,
                                      const ResourceLimitsQosPolicy& limits, bool has_key) {
  HistoryLimits result;
  result.max_samples_per_instance =
      history.is_keep_last() ? history.depth : unlimited_as_max(limits.max_samples_per_instance);
  result.max_instances = has_key ? unlimited_as_max(limits.max_instances) : 1;
  const std::int32_t product =
      saturated_product(result.max_samples_per_instance, result.max_instances);
  // The -1 is tested first because min would pick it as the smallest. With depth 10 and 4
  // instances, a max_samples of 50 gives 40.
  result.max_samples = limits.max_samples == -1 ? product : std::min(limits.max_samples, product);
  return result;
}

}  // namespace zorvane::infrastructure::qos
