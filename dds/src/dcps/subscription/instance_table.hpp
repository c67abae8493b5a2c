#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dcps/subscription/change_order.hpp"
#include "dcps/subscription/instance_writers.hpp"
#include "dcps/subscription/last_found.hpp"
#include "dcps/subscription/lazy_min_heap.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::subscription {

using types::InstanceHandle;

// The highest sequence number of one writer stored in an instance so far.
struct WriterMark {
  types::Guid writer;
  types::SequenceNumber newest;
};

// What the history keeps of one instance: its changes (never one twice), its writers,
// whether the reader's last word on it was alive (cleared by a dispose or by the loss of its
// last writer), and the newest number each writer stored there, which tells a new change from
// one that may be stored already without looking at the changes.
struct InstanceRecord {
  Bucket changes;
  InstanceWriters writers;
  bool alive = true;
  std::vector<WriterMark> marks;
  // The reader's `settled_epoch` when an alive change last left the instance ALIVE with its key
  // learnt; 0 before. Equal to the current one, the next alive change need not ask the reader.
  std::uint64_t settled_epoch = 0;

  // Whether a change of `writer` numbered `sn` is stored. Inline, with the numbers compared as
  // one value: every add asks, and a change newer than its writer's mark, the rule, is answered
  // from the marks alone.
  bool holds(const types::Guid& writer, types::SequenceNumber sn) const {
    for (const WriterMark& mark : marks) {
      if (mark.writer != writer) continue;
      return mark.newest.value() >= sn.value() && holds_stored(writer, sn);
    }
    return false;
  }

 private:
  // Whether the changes hold it: the walk behind a number not newer than the writer's mark.
  bool holds_stored(const types::Guid& writer, types::SequenceNumber sn) const;
};

// The instances of a reader history, by handle, with the running figures that keep every
// per-sample step free of walks over all instances: the number of stored changes, the idle
// instances (no changes, no writers) by handle, and the first change of every non-empty
// instance by order key. The last two are heaps that drop what went stale when it comes to
// their top, so a change that moves an instance's first change costs one push, and nothing
// when no eviction ever asks. An instance exists from its first stored change (or first
// recorded writer) until it is erased; taking its last change leaves it in place. Lookups go
// through a hash table; the handle order (by value bytes, then the defined flag) is kept
// beside it for the walks that need it, and changes only when an instance comes or goes.
class InstanceTable {
 public:
  // `track_oldest`: keep the figure `oldest_first_change` needs; only a history that evicts on
  // a full sample limit asks for it.
  InstanceTable(DestinationOrderQosPolicyKind order, bool track_oldest)
      : order_(order), track_oldest_(track_oldest) {}

  DestinationOrderQosPolicyKind order() const { return order_; }
  std::size_t sample_count() const { return sample_count_; }
  std::size_t instance_count() const { return instances_.size(); }
  const InstanceRecord* find(const InstanceHandle& handle) const {
    const Entry* found = locate(handle);
    return found == nullptr ? nullptr : &found->second;
  }
  InstanceRecord* find(const InstanceHandle& handle) {
    Entry* found = locate(handle);
    return found == nullptr ? nullptr : &found->second;
  }
  // The record of `handle`, made when absent.
  InstanceRecord& record_of(const InstanceHandle& handle);
  // The first instance after `from` in handle order (from the first one for the nil handle)
  // that holds a change; none when no later instance does.
  std::optional<InstanceHandle> next_with_changes(const InstanceHandle& from) const {
    auto it = from.is_nil() ? handles_.begin() : handles_.upper_bound(from);
    for (; it != handles_.end(); ++it) {
      if (!it->second->changes.empty()) return it->first;
    }
    return std::nullopt;
  }
  // Calls `visit(handle, record)` for every instance in handle order.
  template <class Visit>
  void each(Visit&& visit) const {
    for (const auto& [handle, record] : handles_) visit(handle, *record);
  }
  // The same, stopping once `visit` returns true.
  template <class Visit>
  void each_until(Visit&& visit) const {
    for (const auto& [handle, record] : handles_) {
      if (visit(handle, *record)) return;
    }
  }

  // Runs `edit` on `record`, the record of `handle`, and brings the figures up to date after
  // it; `edit` must not touch the record's changes.
  template <class Edit>
  decltype(auto) edit(const InstanceHandle& handle, InstanceRecord& record, Edit&& edit) {
    struct Reindex {
      InstanceTable& table;
      const InstanceHandle& handle;
      InstanceRecord& record;
      Snapshot before;
      ~Reindex() { table.reindex(handle, record, before); }
    } reindex{*this, handle, record, snapshot(record)};
    return std::forward<Edit>(edit)(record);
  }
  // The same on the record of `handle`, made when absent.
  template <class Edit>
  decltype(auto) edit(const InstanceHandle& handle, Edit&& edit) {
    return this->edit(handle, record_of(handle), std::forward<Edit>(edit));
  }

  // Puts `change` into `record`, the record of its instance: by source order under
  // BySourceTimestamp, at the end otherwise. The change must not be stored already.
  void insert(InstanceRecord& record, const SharedCacheChange& change);
  // What a removal took out, and whether the instance was left with nothing to report.
  struct Removal {
    SharedCacheChange removed;
    bool reclaimable = false;
  };
  // Removes the entry of the change's instance with its writer and sequence number, keeping
  // the order of the rest.
  Removal remove(const CacheChange& change);
  // What a removal of many took out, and the instances it left with nothing to report (each
  // once, in the order they were first named).
  struct Removals {
    std::vector<SharedCacheChange> removed;
    std::vector<InstanceHandle> reclaimable;
  };
  // `remove` for each of `changes`, with one pass over each instance named: the cost grows
  // with the changes of those instances, not with their product.
  Removals remove_all(std::span<const SharedCacheChange> changes);
  // What `remove_front_run` took out: how many changes, and whether their instance was left
  // with nothing to report.
  struct FrontRun {
    std::size_t length = 0;
    bool reclaimable = false;
  };
  // Removes the longest run at the head of `changes` that is of one instance and stands at the
  // front of it in the same order (by writer and sequence number), in one step; none when the
  // first change is not the first of its instance. `gone` hears each change of the run before
  // it leaves.
  template <class Gone>
  FrontRun remove_front_run(std::span<const SharedCacheChange> changes, Gone&& gone) {
    if (changes.empty()) return {};
    Entry* found = locate(changes.front()->instance_handle);
    if (found == nullptr) return {};
    InstanceRecord& record = found->second;
    const std::size_t run = front_run(found->first, record.changes, changes);
    if (run == 0) return {};
    for (std::size_t i = 0; i < run; ++i) gone(*record.changes[i]);
    const Snapshot before = snapshot(record);
    // Held until reindexed: `before` points at it.
    const SharedCacheChange first = record.changes.drop_front(run);
    sample_count_ -= run;
    reindex(found->first, record, before);
    return {run, reclaimable(record)};
  }
  // Drops every change of the instance (which stays) and answers them.
  std::vector<SharedCacheChange> clear(const InstanceHandle& handle);
  // Drops the instance with its changes and writers.
  void erase(const InstanceHandle& handle);

  // The first change of the instance whose first change has the smallest order key (among
  // equal keys, the instance whose handle sorts first); null when no instance holds one, or
  // when the table does not track it.
  SharedCacheChange oldest_first_change() const;
  // The idle instance whose handle sorts first.
  std::optional<InstanceHandle> first_idle() const;
  // Not alive, without changes and without writers: nothing of it is left to report.
  bool reclaimable(const InstanceHandle& handle) const;

 private:
  // What the figures know of one instance.
  struct Snapshot {
    const CacheChange* first = nullptr;
    bool idle = false;
  };
  struct FirstChange {
    OrderKey key;
    InstanceHandle handle;
    friend auto operator<=>(const FirstChange&, const FirstChange&) = default;
  };
  // Inline, this and `reclaimable`: each removal of a take asks both.
  static Snapshot snapshot(const InstanceRecord& record) {
    if (!record.changes.empty()) return {record.changes.front().get(), false};
    return {nullptr, record.writers.empty()};
  }
  // The length of the run `remove_front_run` takes out of `held`, the changes of `handle`.
  static std::size_t front_run(const InstanceHandle& handle, const Bucket& held,
                               std::span<const SharedCacheChange> changes);
  static bool reclaimable(const InstanceRecord& record) {
    return !record.alive && record.changes.empty() && record.writers.empty();
  }
  void note_idle(const InstanceHandle& handle);
  // Brings the figures of the instance from `before` to what the record is now; `before`'s
  // first change must still be alive.
  void reindex(const InstanceHandle& handle, const InstanceRecord& record, Snapshot before);
  using Entry = std::pair<const InstanceHandle, InstanceRecord>;
  // The entry of `handle`, null when absent. The one found last is found again without hashing:
  // a take or a burst of one key names one instance many times in a row. Inline, that hit: an
  // arrival and its take ask several times.
  Entry* locate(const InstanceHandle& handle) const {
    if (last_.entry != nullptr && last_.entry->first == handle) return last_.entry;
    return locate_by_hash(handle);
  }
  Entry* locate_by_hash(const InstanceHandle& handle) const;

  DestinationOrderQosPolicyKind order_;
  bool track_oldest_;
  std::unordered_map<InstanceHandle, InstanceRecord> instances_;
  // The records in handle order (records stay where they are while the table changes).
  std::map<InstanceHandle, const InstanceRecord*> handles_;
  std::size_t sample_count_ = 0;
  // Dropping stale entries changes nothing a reader of the table sees.
  mutable LazyMinHeap<InstanceHandle> idle_;
  mutable LazyMinHeap<FirstChange> first_changes_;
  mutable LastFound<Entry> last_;
};

}  // namespace zorvane::dcps::subscription
