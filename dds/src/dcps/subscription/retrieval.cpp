// Removal and retrieval: taking changes out, the two listings of read and take, and the
// per-instance key set and clearing of autopurge.

#include <algorithm>
#include <queue>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"

namespace zorvane::dcps::subscription {

SharedCacheChange DataReaderHistory::take_out(const CacheChange& change, bool reclaim) {
  // `change` may be the entry about to go: keep what identifies it.
  const InstanceHandle handle = change.instance_handle;
  auto removal = table_.remove(change);
  // Without lifespans the index holds nothing to look up.
  if (removal.removed && !expiries_.empty()) expiries_.remove(*removal.removed);
  if (reclaim && removal.reclaimable) reclaim_if_idle(handle);
  return std::move(removal.removed);
}

void DataReaderHistory::reclaim_if_idle(const InstanceHandle& handle, Reclaimed* reclaimed) {
  if (!table_.reclaimable(handle)) return;
  table_.erase(handle);
  remove_time_filter_entry(handle);
  if (reclaimed != nullptr) {
    reclaimed->push_back(handle);
  } else if (const auto owner = owner_.lock()) {
    owner->remove_instance_info(handle);
  }
}

void DataReaderHistory::remove_change(const CacheChange& change) { (void)take_out(change, true); }

void DataReaderHistory::remove_changes(std::span<const SharedCacheChange> changes,
                                       Reclaimed* reclaimed) {
  // A take in the history's own order takes each instance's changes from its front, where
  // taking them out moves nothing: a run at a time then, with nothing to allocate.
  const bool with_lifespans = !expiries_.empty();
  std::size_t first = 0;
  while (first < changes.size()) {
    const auto run = table_.remove_front_run(changes.subspan(first), [&](const CacheChange& gone) {
      if (with_lifespans) expiries_.remove(gone);
    });
    if (run.length == 0) break;
    if (run.reclaimable) reclaim_if_idle(changes[first]->instance_handle, reclaimed);
    first += run.length;
  }
  if (first == changes.size()) return;
  const auto removals = table_.remove_all(changes.subspan(first));
  for (const auto& removed : removals.removed) expiries_.remove(*removed);
  for (const auto& handle : removals.reclaimable) reclaim_if_idle(handle, reclaimed);
}

std::vector<SharedCacheChange> DataReaderHistory::all_changes(const types::RtpsTime& now,
                                                              std::size_t limit) const {
  std::vector<SharedCacheChange> result;
  // An empty history is what a reader that takes everything finds most often: no walk over
  // its instances then, and none past the last instance with changes.
  if (table_.sample_count() == 0 || limit == 0) return result;
  result.reserve(std::min(table_.sample_count(), limit));
  each_change_until(now, [&](const SharedCacheChange& change) {
    result.push_back(change);
    return result.size() == limit;
  });
  return result;
}

std::vector<SharedCacheChange> DataReaderHistory::instance_changes(const InstanceHandle& handle,
                                                                   const types::RtpsTime& now,
                                                                   std::size_t limit) const {
  std::vector<SharedCacheChange> result;
  const InstanceRecord* record = table_.find(handle);
  if (record == nullptr || limit == 0) return result;
  result.reserve(std::min(record->changes.size(), limit));
  const bool check_expiry = !expiries_.empty();
  for (const auto& change : record->changes) {
    if (check_expiry && expiries_.expired(*change, now)) continue;
    result.push_back(change);
    if (result.size() == limit) break;
  }
  return result;
}

std::vector<SharedCacheChange> DataReaderHistory::changes_in_destination_order(
    const types::RtpsTime& now, std::size_t limit) const {
  // A k-way merge of the instances' heads on a heap: n log k for n changes in k instances.
  struct Cursor {
    OrderKey key;
    std::size_t instance;  // position in handle order, which breaks ties
    const Bucket* bucket;
    std::size_t next;
  };
  const auto later = [](const Cursor& a, const Cursor& b) {
    if (a.key != b.key) return a.key > b.key;
    return a.instance > b.instance;
  };
  if (table_.sample_count() == 0 || limit == 0) return {};
  const auto order = table_.order();
  std::vector<Cursor> heads;
  heads.reserve(table_.instance_count());
  std::size_t position = 0;
  table_.each([&](const InstanceHandle&, const InstanceRecord& record) {
    if (!record.changes.empty()) {
      heads.push_back({order_key(*record.changes.front(), order), position, &record.changes, 0});
    }
    ++position;
  });
  std::priority_queue<Cursor, std::vector<Cursor>, decltype(later)> queue(later, std::move(heads));
  std::vector<SharedCacheChange> result;
  result.reserve(std::min(table_.sample_count(), limit));
  const bool check_expiry = !expiries_.empty();
  while (!queue.empty() && result.size() < limit) {
    Cursor cursor = queue.top();
    queue.pop();
    const SharedCacheChange& change = (*cursor.bucket)[cursor.next];
    if (!check_expiry || !expiries_.expired(*change, now)) result.push_back(change);
    if (++cursor.next < cursor.bucket->size()) {
      cursor.key = order_key(*(*cursor.bucket)[cursor.next], order);
      queue.push(cursor);
    }
  }
  return result;
}

std::set<ChangeKey> DataReaderHistory::instance_change_keys(const InstanceHandle& handle) const {
  std::set<ChangeKey> keys;
  if (const InstanceRecord* record = table_.find(handle)) {
    for (const auto& change : record->changes) {
      keys.insert({change->writer_guid, change->sequence_number});
    }
  }
  return keys;
}

SharedCacheChange DataReaderHistory::find_change(const types::Guid& writer,
                                                 types::SequenceNumber sn) const {
  SharedCacheChange found;
  table_.each([&](const InstanceHandle&, const InstanceRecord& record) {
    if (found) return;
    for (const auto& change : record.changes) {
      if (change->writer_guid == writer && change->sequence_number == sn) {
        found = change;
        return;
      }
    }
  });
  return found;
}

void DataReaderHistory::clear_instance_changes(const InstanceHandle& handle) {
  for (const auto& gone : table_.clear(handle)) expiries_.remove(*gone);
}

}  // namespace zorvane::dcps::subscription
