#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "dcps/subscription/change_order.hpp"
#include "dcps/subscription/instance_writers.hpp"
#include "rtps/types/instance_handle.hpp"

namespace zorvane::dcps::subscription {

using rtps::types::InstanceHandle;

// What the history keeps of one instance: its changes, its writers, and whether the reader's
// last word on it was alive (cleared by a dispose or by the loss of its last writer).
struct InstanceRecord {
  Bucket changes;
  InstanceWriters writers;
  bool alive = true;
};

// The instances of a reader history, by handle, with the running figures that keep every
// per-sample step free of walks over all instances: the number of stored changes, the idle
// instances (no changes, no writers) in handle order, and the first change of every non-empty
// instance by order key. An instance exists from its first stored change (or first recorded
// writer) until it is erased; taking its last change leaves it in place.
class InstanceTable {
 public:
  explicit InstanceTable(DestinationOrderQosPolicyKind order) : order_(order) {}

  DestinationOrderQosPolicyKind order() const { return order_; }
  std::size_t sample_count() const { return sample_count_; }
  std::size_t instance_count() const { return instances_.size(); }
  const InstanceRecord* find(const InstanceHandle& handle) const;
  const std::map<InstanceHandle, InstanceRecord>& instances() const { return instances_; }

  // Runs `edit` on the record of `handle` (made when absent) and brings the figures up to
  // date after it; `edit` must not touch the record's changes.
  template <class Edit>
  decltype(auto) edit(const InstanceHandle& handle, Edit&& edit) {
    InstanceRecord& record = instances_[handle];
    unindex(handle, record);
    struct Reindex {
      InstanceTable& table;
      const InstanceHandle& handle;
      InstanceRecord& record;
      ~Reindex() { table.index(handle, record); }
    } reindex{*this, handle, record};
    return std::forward<Edit>(edit)(record);
  }

  // Puts `change` into its instance (made when absent): by source order under
  // BySourceTimestamp, at the end otherwise.
  void insert(const SharedCacheChange& change);
  // Removes every entry of the change's instance with its writer and sequence number, keeping
  // the order of the rest, and answers them.
  std::vector<SharedCacheChange> remove(const CacheChange& change);
  // Drops every change of the instance (which stays) and answers them.
  std::vector<SharedCacheChange> clear(const InstanceHandle& handle);
  // Drops the instance with its changes and writers.
  void erase(const InstanceHandle& handle);

  // The first change of the instance whose first change has the smallest order key (among
  // equal keys, the instance whose handle sorts first); null when no instance holds one.
  SharedCacheChange oldest_first_change() const;
  // The idle instance whose handle sorts first.
  std::optional<InstanceHandle> first_idle() const;
  // Not alive, without changes and without writers: nothing of it is left to report.
  bool reclaimable(const InstanceHandle& handle) const;

 private:
  void unindex(const InstanceHandle& handle, const InstanceRecord& record);
  void index(const InstanceHandle& handle, const InstanceRecord& record);

  DestinationOrderQosPolicyKind order_;
  std::map<InstanceHandle, InstanceRecord> instances_;
  std::size_t sample_count_ = 0;
  std::set<InstanceHandle> idle_;
  std::set<std::pair<OrderKey, InstanceHandle>> first_changes_;
};

}  // namespace zorvane::dcps::subscription
