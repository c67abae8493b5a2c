#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "dcps/subscription/bucket.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/rtps_time.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::qos::DestinationOrderQosPolicyKind;

// Where a change stands in its reader's destination order: the timestamp that order reads
// (absent sorts before every present one, present ones in time order with TIME_INVALID first
// and TIME_INFINITE last), then the sequence number. The writer takes no part, so changes of
// two writers stamped alike are ordered by their numbers alone. Held as plain numbers, so
// that comparing keys (most of the work of the ordered indexes) stays cheap.
struct OrderKey {
  static OrderKey of(const std::optional<types::RtpsTime>& timestamp,
                     types::SequenceNumber sequence_number);

  // 0 absent, 1 TIME_INVALID, 2 a finite time, 3 TIME_INFINITE.
  std::uint8_t time_class = 0;
  // Seconds and fraction of a finite time, as one number.
  std::uint64_t time = 0;
  std::int64_t sequence_number = 0;

  friend std::strong_ordering operator<=>(const OrderKey&, const OrderKey&) = default;
  friend bool operator==(const OrderKey&, const OrderKey&) = default;
};

// The source timestamp under BySourceTimestamp, the reception timestamp otherwise.
OrderKey order_key(const CacheChange& change, DestinationOrderQosPolicyKind order);

// Where a change with `key` goes in `bucket`, kept in ascending source order: after every
// entry whose key is equal or smaller, so equal keys keep their arrival order. A change that
// arrives in source order lands at the end.
std::size_t insert_position(const Bucket& bucket, const OrderKey& key);

}  // namespace zorvane::dcps::subscription
