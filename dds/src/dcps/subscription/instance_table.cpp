#include "dcps/subscription/instance_table.hpp"

#include <algorithm>
#include <iterator>

namespace zorvane::dcps::subscription {

namespace {

bool same_change(const CacheChange& a, const CacheChange& b) {
  return a.sequence_number == b.sequence_number && a.writer_guid == b.writer_guid;
}

}  // namespace

const InstanceRecord* InstanceTable::find(const InstanceHandle& handle) const {
  const auto found = instances_.find(handle);
  return found == instances_.end() ? nullptr : &found->second;
}

void InstanceTable::unindex(const InstanceHandle& handle, const InstanceRecord& record) {
  if (record.changes.empty()) {
    idle_.erase(handle);
  } else {
    first_changes_.erase({order_key(*record.changes.front(), order_), handle});
  }
}

void InstanceTable::index(const InstanceHandle& handle, const InstanceRecord& record) {
  if (record.changes.empty()) {
    if (record.writers.empty()) idle_.insert(handle);
  } else {
    first_changes_.insert({order_key(*record.changes.front(), order_), handle});
  }
}

void InstanceTable::insert(const SharedCacheChange& change) {
  const InstanceHandle& handle = change->instance_handle;
  InstanceRecord& record = instances_[handle];
  unindex(handle, record);
  if (order_ == DestinationOrderQosPolicyKind::BySourceTimestamp) {
    const std::size_t at = insert_position(record.changes, order_key(*change, order_));
    record.changes.insert(record.changes.begin() + static_cast<std::ptrdiff_t>(at), change);
  } else {
    record.changes.push_back(change);
  }
  ++sample_count_;
  index(handle, record);
}

std::vector<SharedCacheChange> InstanceTable::remove(const CacheChange& change) {
  std::vector<SharedCacheChange> removed;
  const auto found = instances_.find(change.instance_handle);
  if (found == instances_.end()) return removed;
  InstanceRecord& record = found->second;
  unindex(found->first, record);
  auto kept = std::stable_partition(record.changes.begin(), record.changes.end(),
                                    [&](const auto& held) { return !same_change(*held, change); });
  std::move(kept, record.changes.end(), std::back_inserter(removed));
  record.changes.erase(kept, record.changes.end());
  sample_count_ -= removed.size();
  index(found->first, record);
  return removed;
}

std::vector<SharedCacheChange> InstanceTable::clear(const InstanceHandle& handle) {
  std::vector<SharedCacheChange> removed;
  const auto found = instances_.find(handle);
  if (found == instances_.end()) return removed;
  InstanceRecord& record = found->second;
  unindex(handle, record);
  removed.assign(std::make_move_iterator(record.changes.begin()),
                 std::make_move_iterator(record.changes.end()));
  record.changes.clear();
  sample_count_ -= removed.size();
  index(handle, record);
  return removed;
}

void InstanceTable::erase(const InstanceHandle& handle) {
  const auto found = instances_.find(handle);
  if (found == instances_.end()) return;
  unindex(handle, found->second);
  sample_count_ -= found->second.changes.size();
  instances_.erase(found);
}

SharedCacheChange InstanceTable::oldest_first_change() const {
  if (first_changes_.empty()) return nullptr;
  return instances_.at(first_changes_.begin()->second).changes.front();
}

std::optional<InstanceHandle> InstanceTable::first_idle() const {
  if (idle_.empty()) return std::nullopt;
  return *idle_.begin();
}

bool InstanceTable::reclaimable(const InstanceHandle& handle) const {
  const InstanceRecord* record = find(handle);
  return record && !record->alive && record->changes.empty() && record->writers.empty();
}

}  // namespace zorvane::dcps::subscription
