/*
 * Turns the QoS of a reader into the fixed numbers and the full-history behaviour that its history
 * works with.
 */
#include "dcps/subscription/reader_limits.hpp"

namespace zorvane::dcps::subscription {

namespace qos = infrastructure::qos;

ReaderLimits ReaderLimits::from_qos(const qos::ReliabilityQosPolicy& reliability,
                                    const qos::HistoryQosPolicy& history,
                                    const qos::ResourceLimitsQosPolicy& limits, bool has_key) {
  const bool keep_last = history.kind.tag == qos::HistoryQosPolicyKind::Tag::KeepLast;
  // With KeepLast depth 5, a key, max_instances 10 and unlimited max_samples, this gives 5, 10 and
  // 50.
  const auto shared = qos::HistoryLimits::from_qos(history.kind, limits, has_key);
  ReaderLimits result;
  result.max_samples_per_instance = shared.max_samples_per_instance;
  result.max_instances = shared.max_instances;
  result.max_samples = shared.max_samples;
  // KeepLast evicts even for a reliable reader; only KeepAll with reliable delivery leaves this
  // false.
  result.evict_on_full = keep_last || reliability.kind == qos::ReliabilityQosPolicyKind::BestEffort;
  return result;
}

}  // namespace zorvane::dcps::subscription
