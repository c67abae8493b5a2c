/*
 * Holds a reader's changes grouped by instance and answers which instance has the oldest first
 * change and which one is idle. Inserts and removals take a snapshot of the record, change it and
 * pass both to reindex, which feeds two queues. Queue entries may go stale; the queries test each
 * one against the live record instead of having every change clean up after itself. The sample
 * count is adjusted wherever changes enter or leave.
 */
#include "dcps/subscription/instance_table.hpp"

#include <algorithm>
#include <iterator>

namespace zorvane::dcps::subscription {

namespace {

// Sequence numbers are counted per writer, so only the pair identifies a change.
bool same_change(const CacheChange& a, const CacheChange& b) {
  return a.sequence_number == b.sequence_number && a.writer_guid == b.writer_guid;
}

}  // namespace

bool InstanceRecord::holds_stored(const types::Guid& writer, types::SequenceNumber sn) const {
  return std::any_of(changes.begin(), changes.end(), [&](const SharedCacheChange& c) {
    return c->sequence_number == sn && c->writer_guid == writer;
  });
}

InstanceTable::Entry* InstanceTable::locate_by_hash(const InstanceHandle& handle) const {
  const auto found = instances_.find(handle);
  if (found == instances_.end()) return nullptr;
  // The table itself is not const where the entry is changed through it.
  last_.entry = const_cast<Entry*>(&*found);
  return last_.entry;
}

// The handle index stores the record's address, so a record has to stay where it is until erase
// drops both. A new record is offered to the idle queue at once, as no removal has yet happened to
// put it there.
InstanceRecord& InstanceTable::record_of(const InstanceHandle& handle) {
  auto [entry, made] = instances_.try_emplace(handle);
  if (made) {
    handles_.emplace(handle, &entry->second);
    note_idle(handle);
  }
  return entry->second;
}

// Nothing withdraws an entry when its instance stops being idle; first_idle skips it later. The
// callback rebuilds the queue from the instances idle now, which keeps stale entries from piling
// up.
void InstanceTable::note_idle(const InstanceHandle& handle) {
  idle_.push(handle);
  idle_.compact_beyond(instances_.size(), [&](auto push) {
    for (const auto& [h, r] : instances_) {
      if (snapshot(r).idle) push(h);
    }
  });
}

// The snapshot must be taken before the record is changed. Callers that remove changes hold them
// until this returns, because the old first change is still read here for its key.
void InstanceTable::reindex(const InstanceHandle& handle, const InstanceRecord& record,
                            Snapshot before) {
  const Snapshot after = snapshot(record);
  // An old entry that is not on top is left behind. If an instance's first key goes from 5 to 9,
  // the entry with 5 no longer matches the record and oldest_first_change rejects it.
  if (track_oldest_ && before.first && after.first != before.first) {
    first_changes_.pop_if_top({order_key(*before.first, order_), handle});
  }
  if (track_oldest_ && after.first && after.first != before.first) {
    first_changes_.push({order_key(*after.first, order_), handle});
    first_changes_.compact_beyond(instances_.size(), [&](auto push) {
      for (const auto& [h, r] : instances_) {
        if (!r.changes.empty()) push({order_key(*r.changes.front(), order_), h});
      }
    });
  }
  // Only the step into idleness is noted, so an instance that stays idle is not queued again.
  if (after.idle && !before.idle) note_idle(handle);
}

void InstanceTable::insert(InstanceRecord& record, const SharedCacheChange& change) {
  const InstanceHandle& handle = change->instance_handle;
  // An instance holding a change is not idle: an insert moves a figure only when the first
  // changes are tracked and the instance's first change may be another one after it.
  const Snapshot before = track_oldest_ ? snapshot(record) : Snapshot{};
  const bool by_source = order_ == DestinationOrderQosPolicyKind::BySourceTimestamp;
  // In reception order a change goes to the back, so the first one moves only if there was none.
  // In source order a late arrival may land in front.
  const bool first_moves = track_oldest_ && (by_source || before.first == nullptr);
  if (by_source) {
    const std::size_t at = insert_position(record.changes, order_key(*change, order_));
    record.changes.insert(at, change);
  } else {
    record.changes.push_back(change);
  }
  ++sample_count_;
  // The mark only rises: after 7 from a writer, a 5 leaves it at 7 and an 8 moves it to 8.
  // Removing changes does not lower it.
  const auto mark =
      std::find_if(record.marks.begin(), record.marks.end(),
                   [&](const WriterMark& m) { return m.writer == change->writer_guid; });
  if (mark == record.marks.end()) {
    record.marks.push_back({change->writer_guid, change->sequence_number});
  } else if (mark->newest < change->sequence_number) {
    mark->newest = change->sequence_number;
  }
  if (first_moves) reindex(handle, record, before);
}

// An unknown instance or a change not held gives an empty result and leaves the count alone. A
// reclaimable record is only reported; erasing it is up to the caller.
InstanceTable::Removal InstanceTable::remove(const CacheChange& change) {
  Removal removal;
  Entry* found = locate(change.instance_handle);
  if (found == nullptr) return removal;
  InstanceRecord& record = found->second;
  const Snapshot before = snapshot(record);
  removal.removed = record.changes.remove_first(
      [&](const CacheChange& held) { return same_change(held, change); });
  if (!removal.removed) return removal;
  --sample_count_;
  reindex(found->first, record, before);
  removal.reclaimable = reclaimable(record);
  return removal;
}

// Counts how many leading held changes match the given ones in order, stopping at the first
// difference. With A, B, C held and A, B, D given, the answer is 2.
std::size_t InstanceTable::front_run(const InstanceHandle& handle, const Bucket& held,
                                     std::span<const SharedCacheChange> changes) {
  const std::size_t most = std::min(changes.size(), held.size());
  std::size_t run = 0;
  // The changes a take chose are the history's own, the rule: the same block is the same change.
  while (run < most && (held[run] == changes[run] || (changes[run]->instance_handle == handle &&
                                                      same_change(*held[run], *changes[run])))) {
    ++run;
  }
  return run;
}

InstanceTable::Removals InstanceTable::remove_all(std::span<const SharedCacheChange> changes) {
  Removals removals;
  if (changes.size() == 1) {
    auto removal = remove(*changes.front());
    if (removal.removed) removals.removed.push_back(std::move(removal.removed));
    if (removal.reclaimable) removals.reclaimable.push_back(changes.front()->instance_handle);
    return removals;
  }
  // The changes grouped by instance (in the order each instance is first named), each group's
  // keys sorted for the pass over its instance.
  struct Key {
    // The group must stay the first member: the defaulted comparison goes in declaration order,
    // and the pass below needs each group's keys side by side.
    std::size_t group;
    types::Guid writer;
    types::SequenceNumber sn;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<const InstanceHandle*> groups;
  std::unordered_map<InstanceHandle, std::size_t> group_of;
  std::vector<Key> keys;
  keys.reserve(changes.size());
  for (const auto& change : changes) {
    const InstanceHandle& handle = change->instance_handle;
    std::size_t group = 0;
    // Changes of one instance often come in a row, and such a run needs no hash lookup.
    if (!groups.empty() && *groups.back() == handle) {
      group = groups.size() - 1;
    } else {
      const auto [entry, made] = group_of.try_emplace(handle, groups.size());
      if (made) groups.push_back(&handle);
      group = entry->second;
    }
    keys.push_back({group, change->writer_guid, change->sequence_number});
  }
  std::sort(keys.begin(), keys.end());
  removals.removed.reserve(changes.size());
  // Changes of instances X, Y, X give group 0 for X and 1 for Y. The sorted keys are then two of
  // group 0 and one of group 1, and from and to step over one such run per turn.
  auto from = keys.begin();
  for (std::size_t group = 0; group < groups.size(); ++group) {
    const auto to = std::find_if(from, keys.end(), [&](const Key& k) { return k.group != group; });
    const auto found = instances_.find(*groups[group]);
    if (found != instances_.end()) {
      InstanceRecord& record = found->second;
      const Snapshot before = snapshot(record);
      const auto named = [&](const CacheChange& held) {
        return std::binary_search(from, to, Key{group, held.writer_guid, held.sequence_number});
      };
      const std::size_t gone = record.changes.remove_all(named, removals.removed);
      if (gone > 0) {
        sample_count_ -= gone;
        reindex(found->first, record, before);
        if (reclaimable(record)) removals.reclaimable.push_back(found->first);
      }
    }
    from = to;
  }
  return removals;
}

// Empties the instance but keeps its record and writer marks, unlike erase.
std::vector<SharedCacheChange> InstanceTable::clear(const InstanceHandle& handle) {
  std::vector<SharedCacheChange> removed;
  const auto found = instances_.find(handle);
  if (found == instances_.end()) return removed;
  InstanceRecord& record = found->second;
  const Snapshot before = snapshot(record);
  removed = record.changes.take_all();
  sample_count_ -= removed.size();
  reindex(handle, record, before);
  return removed;
}

// Entries in the two queues may still name the handle; the queries find no record for it and pass
// them over.
void InstanceTable::erase(const InstanceHandle& handle) {
  const auto found = instances_.find(handle);
  if (found == instances_.end()) return;
  if (last_.entry == &*found) last_.entry = nullptr;
  const InstanceRecord& record = found->second;
  handles_.erase(handle);
  sample_count_ -= record.changes.size();
  instances_.erase(found);
}

// The test leaves the record it looked up in live, so when an entry is accepted, live is that
// entry's record. An entry counts only if its key still equals that of the record's present first
// change.
SharedCacheChange InstanceTable::oldest_first_change() const {
  const InstanceRecord* live = nullptr;
  const FirstChange* top = first_changes_.top([&](const FirstChange& entry) {
    live = find(entry.handle);
    return live && !live->changes.empty() && order_key(*live->changes.front(), order_) == entry.key;
  });
  return top ? live->changes.front() : nullptr;
}

std::optional<InstanceHandle> InstanceTable::first_idle() const {
  const InstanceHandle* top = idle_.top([&](const InstanceHandle& handle) {
    const InstanceRecord* record = find(handle);
    return record && snapshot(*record).idle;
  });
  if (!top) return std::nullopt;
  return *top;
}

bool InstanceTable::reclaimable(const InstanceHandle& handle) const {
  const InstanceRecord* record = find(handle);
  return record && reclaimable(*record);
}

}  // namespace zorvane::dcps::subscription
