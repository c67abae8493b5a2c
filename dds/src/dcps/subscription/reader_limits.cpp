#include "dcps/subscription/reader_limits.hpp"

#include <algorithm>
#include <limits>

namespace zorvane::dcps::subscription {

namespace qos = infrastructure::qos;

namespace {

constexpr std::int32_t kUnlimited = std::numeric_limits<std::int32_t>::max();

std::int32_t unlimited_as_max(std::int32_t limit) { return limit == -1 ? kUnlimited : limit; }

std::int32_t saturated_product(std::int32_t a, std::int32_t b) {
  const std::int64_t product = std::int64_t{a} * b;
  if (product > kUnlimited) return kUnlimited;
  if (product < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(product);
}

}  // namespace

ReaderLimits ReaderLimits::from_qos(const qos::ReliabilityQosPolicy& reliability,
                                    const qos::HistoryQosPolicy& history,
                                    const qos::ResourceLimitsQosPolicy& limits, bool has_key) {
  const bool keep_last = history.kind.tag == qos::HistoryQosPolicyKind::Tag::KeepLast;
  ReaderLimits result;
  result.max_samples_per_instance =
      keep_last ? history.kind.depth : unlimited_as_max(limits.max_samples_per_instance);
  result.max_instances = has_key ? unlimited_as_max(limits.max_instances) : 1;
  const std::int32_t product =
      saturated_product(result.max_samples_per_instance, result.max_instances);
  result.max_samples = limits.max_samples == -1 ? product : std::min(limits.max_samples, product);
  result.evict_on_full = keep_last || reliability.kind == qos::ReliabilityQosPolicyKind::BestEffort;
  return result;
}

}  // namespace zorvane::dcps::subscription
