#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/mutexed.hpp"
#include "dcps/publication/data_writer_history_list.hpp"
#include "dcps/publication/history_rtps_side.hpp"
#include "dcps/publication/lifespan_timer.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/resource_limits.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/history/cache_change_pool.hpp"
#include "types/instance_handle.hpp"
#include "utils/timer/timer_callback.hpp"

namespace zorvane::dcps::publication {

using rtps::entities::history::CacheChange;
using rtps::entities::history::SharedCacheChange;

// The writer as its history sees it: whether its changes' lifespan is tracked, and the
// callback of its lifespan timer. The data writer implements it; the history holds it weakly.
class HistoryWriter {
 public:
  virtual ~HistoryWriter() = default;
  // The lifespan of the writer's QoS now; none while it is infinite or the writer deleted.
  virtual std::optional<Duration> tracked_lifespan() const = 0;
  // The callback of the lifespan timer of `writer`, recorded in `timers`. Called with the
  // history held (its `HistoryCell`'s mutex): it must not take the history.
  virtual utils::timer::TimerCallback lifespan_callback_locked(
      const types::Guid& writer, const Duration& lifespan,
      std::shared_ptr<LifespanTimers> timers) = 0;
};

// Woken whenever the writer's acknowledgements may have advanced, for a keep-all write that
// waits for one without holding the history. A notification nobody waits for only moves the
// generation: no lock, no wake-up.
class AckSignal {
 public:
  std::uint64_t generation() const;
  void notify();
  // Until the generation differs from `seen` or `until` (monotonic clock of common/clock.hpp)
  // has passed, polling that clock at least every `kSlice`.
  void wait(std::uint64_t seen, std::chrono::nanoseconds until) const;

  static constexpr std::chrono::milliseconds kSlice{5};

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::atomic<std::uint64_t> generation_{0};
  mutable std::atomic<std::uint32_t> waiters_{0};
};

struct HistoryAttributes {
  infrastructure::qos::ReliabilityQosPolicy reliability;
  infrastructure::qos::DurabilityQosPolicyKind durability =
      infrastructure::qos::DurabilityQosPolicyKind::Volatile;
  infrastructure::qos::HistoryQosPolicy history;
  infrastructure::qos::ResourceLimitsQosPolicy resource_limits;
  bool has_key = false;
  // The participant's timer service the lifespan timers run on.
  std::weak_ptr<utils::timer::TimerHandler> timer_service;
};

// The changes one data writer has written and not yet let go: per instance, under the writer's
// history depth and resource limits, each handed to the RTPS writer's cache (which sends it) and
// withdrawn from it when it leaves. Removed changes go back to the pool the writer takes new
// changes from.
//
// Not locked itself: the data writer keeps it in a `HistoryCell` and every operation runs with
// that cell's mutex held, by the application's write path, the all-acknowledged callback of the
// RTPS writer (a listening thread) or the lifespan timer (the timer thread). Only `add_change`
// below lets go of the mutex, while it waits for an acknowledgement.
class DataWriterHistory {
 public:
  // Limits: the per-instance limit is the keep-last depth, else max_samples_per_instance; the
  // instance limit is max_instances for a keyed type, else 1; the total is their saturated
  // product, lowered to max_samples. -1 is 2147483647 everywhere. The pool keeps at most the
  // total (0..1024) idle changes. A volatile, best-effort, non-strict keep-all history keeps
  // nothing: each change only passes through to the RTPS writer.
  explicit DataWriterHistory(const HistoryAttributes& attributes);
  // Made again, empty, from `attributes`, for the same writer and RTPS side: for a writer whose
  // QoS changed before it could write.
  void remake(const HistoryAttributes& attributes);

  // `stamps_lifespan`: the writer gives every change whose lifespan is tracked its
  // `lifespan_duration`, so a change without one is not tracked and the writer is not asked.
  void set_writer(std::weak_ptr<HistoryWriter> writer, bool stamps_lifespan = false) {
    writer_ = std::move(writer);
    stamps_lifespan_ = stamps_lifespan;
  }
  // Replaces the RTPS side (the writer's enabling); none before.
  void set_rtps_writer(std::shared_ptr<HistoryRtpsSide> side) { rtps_side_ = std::move(side); }

  // A change of the pool to fill (a new one when none is idle), and its shared form that comes
  // back to the pool once the history removed it and every holder let go.
  CacheChange take_change() { return pool_->take_change(); }
  SharedCacheChange share_change(CacheChange&& change) {
    return pool_->share_change(std::move(change));
  }
  SharedCacheChange share_change(rtps::entities::history::PooledChange&& change) {
    return pool_->share_change(std::move(change));
  }
  // The pool itself, which is safe to use from any thread: only `remake` replaces it.
  const std::shared_ptr<rtps::entities::history::CacheChangePool>& pool() const { return pool_; }

  // The stored changes in history order: write order, timestamp order while lifespan is
  // tracked (equal timestamps in write order). Valid until the history changes.
  std::span<const SharedCacheChange> changes() const { return changes_.view(); }
  // Out of the list, its instance and the RTPS writer's cache; not given back to the pool.
  infrastructure::DdsResult<void> remove_change(const SharedCacheChange& change);
  // Error "No changes found to remove" when empty.
  infrastructure::DdsResult<SharedCacheChange> remove_oldest_change();
  // Removes (and gives back) every change numbered up to `sn`; the first error stops it.
  infrastructure::DdsResult<void> remove_changes_up_to(types::SequenceNumber sn);

  bool contains_instance(const types::InstanceHandle& handle) const {
    return instances_.contains(handle);
  }
  // OutOfResources for a new instance once max_instances are held; a known one is kept.
  infrastructure::DdsResult<void> register_instance(const types::InstanceHandle& handle);
  // Drops the entry of an instance that holds no change (an unregistered one).
  void forget_instance_if_empty(const types::InstanceHandle& handle);
  std::size_t instance_count() const { return instances_.size(); }

  std::int32_t max_samples() const { return max_samples_; }
  // How many changes the whole history holds before a reliable keep-all write waits for an
  // acknowledgement; 0 when unlimited.
  std::size_t waiting_limit() const {
    return max_samples_ <= 0 || max_samples_ == std::numeric_limits<std::int32_t>::max()
               ? 0
               : static_cast<std::size_t>(max_samples_);
  }
  std::int32_t max_instances() const { return max_instances_; }
  std::int32_t max_samples_per_instance() const { return max_samples_per_instance_; }
  bool write_through() const { return write_through_; }
  std::size_t pool_cap() const { return pool_->cap(); }
  const std::shared_ptr<LifespanTimers>& lifespan_timers() const { return lifespan_timers_; }
  const std::shared_ptr<AckSignal>& ack_signal() const { return ack_signal_; }

  // An instance's changes in the order stored. Every removal takes the entry out with the
  // change, and the history's list holds each stored change, so an entry's change is always
  // live: a plain pointer, with no count to move on each write.
  struct InstanceEntry {
    types::SequenceNumber number;
    const CacheChange* change = nullptr;
  };
  struct EntryNumber {
    static const types::SequenceNumber& of(const InstanceEntry& e) { return e.number; }
  };
  using InstanceEntries = HistoryList<InstanceEntry, EntryNumber>;

  // The steps of `add_change` that run under the cell's mutex (history_add_change.cpp).
  struct Room;
  infrastructure::DdsResult<Room> make_room(const SharedCacheChange& change);
  // `entries` is the change's instance entry that `make_room` found (none for a new instance).
  infrastructure::DdsResult<void> store(SharedCacheChange change, bool tracked,
                                        InstanceEntries* entries);
  infrastructure::DdsResult<void> pass_through(SharedCacheChange change);
  // Whether the writer's lifespan is tracked; starts the writer's lifespan timer when it is and
  // none runs yet.
  bool track_lifespan(const CacheChange& change);
  // The first of the room's candidates (in their order) that every reliable matched reader
  // acknowledged, if any. Acknowledgements are cumulative, so a list numbered in order is
  // answered by its first change.
  infrastructure::DdsResult<SharedCacheChange> find_acknowledged(const Room& room) const;
  // Whether the room has a change to wait for.
  bool has_candidates(const Room& room) const;
  const infrastructure::Duration& max_blocking_time() const { return max_blocking_time_; }
  void request_acknowledgement() {
    if (rtps_side_) rtps_side_->request_acknowledgement();
  }
  void recycle(SharedCacheChange change) { pool_->return_change(std::move(change)); }

 private:
  struct ChangeNumber {
    static const types::SequenceNumber& of(const SharedCacheChange& c) {
      return c->sequence_number;
    }
  };
  // The stored change of an entry, as the history's list holds it.
  SharedCacheChange held(const InstanceEntry& entry) const;
  infrastructure::DdsResult<bool> acked(const types::SequenceNumber& sn) const;
  // The first change of `entries` acknowledged by all, looking only at its first when it is
  // numbered in order; numbers up to `known` are acknowledged without asking.
  infrastructure::DdsResult<SharedCacheChange> first_acked(
      const InstanceEntries& entries, std::optional<types::SequenceNumber> known) const;
  // The lowest-numbered change of an instance.
  SharedCacheChange lowest_numbered(const InstanceEntries& entries) const;
  SharedCacheChange lowest_numbered_change() const;

  HistoryList<SharedCacheChange, ChangeNumber> changes_;
  // Empty between calls of `remove_changes_up_to`, which fills it.
  std::vector<SharedCacheChange> acked_;
  std::shared_ptr<rtps::entities::history::CacheChangePool> pool_;
  std::weak_ptr<HistoryWriter> writer_;
  std::unordered_map<types::InstanceHandle, InstanceEntries> instances_;
  // The entry the last change found, so that a run of writes to one instance hashes its handle
  // once; cleared when that entry is erased.
  std::pair<const types::InstanceHandle, InstanceEntries>* last_instance_ = nullptr;
  std::shared_ptr<LifespanTimers> lifespan_timers_;
  std::shared_ptr<HistoryRtpsSide> rtps_side_;
  std::shared_ptr<AckSignal> ack_signal_ = std::make_shared<AckSignal>();
  infrastructure::Duration max_blocking_time_;
  std::int32_t max_samples_;
  std::int32_t max_instances_;
  std::int32_t max_samples_per_instance_;
  bool keep_all_;
  bool reliable_;
  bool write_through_;
  bool has_key_;
  bool stamps_lifespan_ = false;
};

using HistoryCell = common::Mutexed<DataWriterHistory>;

// What `DataWriterHistory::make_room` found: room (`removed` is the change that made it, if
// any), or the candidates of a keep-all history to wait for an acknowledgement of.
struct DataWriterHistory::Room {
  enum class Candidates : std::uint8_t {
    None,      // room was made
    Instance,  // the changes of the change's instance (`entries`), in the order stored
    History,   // every change, in history order (a keyless type)
    Shared,    // the changes of instances holding more than one, instance by instance
  };
  SharedCacheChange removed;
  Candidates wait_for = Candidates::None;
  // The entry of the change's instance, so that storing need not look it up again; valid while
  // the mutex stays held.
  InstanceEntries* entries = nullptr;
};

// Adds `change` to the history of `cell` (its mutex taken here): the instance limit, then room
// under the depth and limits (evicting, or for a reliable keep-all history waiting up to
// max_blocking_time for an acknowledged change, with the mutex released meanwhile: then
// OutOfResources), then storing and the hand-over to the RTPS writer, which sends it. A
// refused change removes nothing; a failed hand-over leaves the change stored.
infrastructure::DdsResult<void> add_change(HistoryCell& cell, SharedCacheChange change);
// The same for a change not shared yet: shared from the history's pool under the same hold of
// the mutex.
infrastructure::DdsResult<void> add_new_change(HistoryCell& cell, CacheChange&& change);
// The same for a change filled in its pool's slot.
infrastructure::DdsResult<void> add_new_change(HistoryCell& cell,
                                               rtps::entities::history::PooledChange&& change);

}  // namespace zorvane::dcps::publication
