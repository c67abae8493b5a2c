#pragma once

#include <cstdint>

#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/resource_limits.hpp"

namespace zorvane::dcps::subscription {

// The three limits a reader history enforces, fixed when it is made, and whether a full
// history makes room by dropping old changes (KeepLast, or best effort) instead of rejecting
// the new one. Unlimited resource limits (-1) read as 2147483647.
struct ReaderLimits {
  std::int32_t max_samples = 0;
  std::int32_t max_instances = 0;
  std::int32_t max_samples_per_instance = 0;
  bool evict_on_full = false;

  // Per instance: the KeepLast depth (the resource limit is not consulted) or, for KeepAll,
  // the resource limit. Instances: the resource limit for a keyed type, 1 without a key.
  // Samples: their product, saturated to 32 bits, or the resource limit when that is smaller.
  static ReaderLimits from_qos(const infrastructure::qos::ReliabilityQosPolicy& reliability,
                               const infrastructure::qos::HistoryQosPolicy& history,
                               const infrastructure::qos::ResourceLimitsQosPolicy& limits,
                               bool has_key);

  friend bool operator==(const ReaderLimits&, const ReaderLimits&) = default;
};

}  // namespace zorvane::dcps::subscription
