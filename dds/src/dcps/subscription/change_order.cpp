/*
 * Turns a change's timestamp and sequence number into a comparable key and finds its slot in a
 * bucket by binary search, which holds only while the bucket is already sorted by source-timestamp
 * keys.
 */
#include "dcps/subscription/change_order.hpp"

#include <algorithm>

namespace zorvane::dcps::subscription {

OrderKey OrderKey::of(const std::optional<types::RtpsTime>& timestamp,
                      types::SequenceNumber sequence_number) {
  OrderKey key;
  key.sequence_number = sequence_number.value();
  // The class and time stay 0, so changes without a timestamp compare by sequence number alone.
  if (!timestamp) return key;
  if (*timestamp == types::TIME_INVALID) {
    key.time_class = 1;
  } else if (*timestamp == types::TIME_INFINITE) {
    key.time_class = 3;
  } else {
    key.time_class = 2;
    // Widened before the shift so no seconds bits are lost: 2 seconds and fraction 5 give
    // 8589934597.
    key.time = (std::uint64_t{timestamp->seconds} << 32) | timestamp->fraction;
  }
  return key;
}

OrderKey order_key(const CacheChange& change, DestinationOrderQosPolicyKind order) {
  return OrderKey::of(order == DestinationOrderQosPolicyKind::BySourceTimestamp
                          ? change.source_timestamp
                          : change.reception_timestamp,
                      change.sequence_number);
}

std::size_t insert_position(const Bucket& bucket, const OrderKey& key) {
  // The common case, in order, needs no search.
  if (bucket.empty() ||
      order_key(*bucket.back(), DestinationOrderQosPolicyKind::BySourceTimestamp) <= key) {
    return bucket.size();
  }
  // With equal times and numbers 3, 5, 9, a key numbered 5 gets position 2.
  const auto at = std::upper_bound(
      bucket.begin(), bucket.end(), key, [](const OrderKey& k, const SharedCacheChange& entry) {
        return k < order_key(*entry, DestinationOrderQosPolicyKind::BySourceTimestamp);
      });
  return static_cast<std::size_t>(at - bucket.begin());
}

}  // namespace zorvane::dcps::subscription
