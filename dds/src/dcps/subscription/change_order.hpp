#pragma once

#include <compare>
#include <cstddef>
#include <deque>
#include <optional>

#include "dcps/infrastructure/qos/destination_order.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/types/rtps_time.hpp"
#include "rtps/types/sequence_number.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::qos::DestinationOrderQosPolicyKind;
using rtps::entities::history::CacheChange;
using rtps::entities::history::SharedCacheChange;

// The changes of one instance, in the order the reader's destination order keeps them.
using Bucket = std::deque<SharedCacheChange>;

// Where a change stands in its reader's destination order: the timestamp that order reads
// (absent sorts before every present one, present ones in time order with TIME_INVALID first
// and TIME_INFINITE last), then the sequence number. The writer takes no part, so changes of
// two writers stamped alike are ordered by their numbers alone.
struct OrderKey {
  std::optional<rtps::types::RtpsTime> timestamp;
  rtps::types::SequenceNumber sequence_number;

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
