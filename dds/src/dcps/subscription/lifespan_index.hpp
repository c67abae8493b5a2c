#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "infrastructure/qos/lifespan.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"
#include "types/rtps_time.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::qos::LifespanReferenceQosPolicyKind;

// When a stored change expires, and how to find it again.
struct ExpiryEntry {
  types::RtpsTime expiry;
  types::SequenceNumber sequence_number;
  types::InstanceHandle instance_handle;

  friend auto operator<=>(const ExpiryEntry&, const ExpiryEntry&) = default;
};

// The stored changes that carry a finite lifespan, by writer and then by expiry, so that an
// expiry run finds the due changes without looking at the others. Every change expires by its
// own lifespan counted from the timestamp the reader's lifespan reference names.
class LifespanIndex {
 public:
  // The instant `change` expires under `reference`; none when it carries no finite lifespan
  // or lacks that timestamp, or when it never expires (an infinite timestamp).
  static std::optional<types::RtpsTime> expiry_of(
      const rtps::entities::history::CacheChange& change, LifespanReferenceQosPolicyKind reference);

  LifespanReferenceQosPolicyKind reference() const { return reference_; }
  // Empties the index and counts from `reference` from now on; the caller adds the stored
  // changes again.
  void reset(LifespanReferenceQosPolicyKind reference);

  // Answers the change's entry when it has one.
  std::optional<ExpiryEntry> add(const rtps::entities::history::CacheChange& change);
  void remove(const rtps::entities::history::CacheChange& change);

  // The entries of `writer` due at `now`, in expiry order.
  std::vector<ExpiryEntry> due(const types::Guid& writer, const types::RtpsTime& now) const;
  // The entries of every writer due at `now`.
  std::vector<std::pair<types::Guid, ExpiryEntry>> all_due(const types::RtpsTime& now) const;
  // The earliest expiry of `writer` later than `now`.
  std::optional<types::RtpsTime> next_expiry(const types::Guid& writer,
                                             const types::RtpsTime& now) const;
  // The earliest expiry of `writer`.
  std::optional<types::RtpsTime> earliest(const types::Guid& writer) const;
  // Whether `change` has expired at `now`.
  bool expired(const rtps::entities::history::CacheChange& change,
               const types::RtpsTime& now) const;
  bool empty() const { return by_writer_.empty(); }

 private:
  LifespanReferenceQosPolicyKind reference_ = LifespanReferenceQosPolicyKind::BySourceTimestamp;
  std::unordered_map<types::Guid, std::multiset<ExpiryEntry>> by_writer_;
};

}  // namespace zorvane::dcps::subscription
