#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "common/small_vector.hpp"
#include "dcps/subscription/instance_table.hpp"
#include "dcps/subscription/lifespan_index.hpp"
#include "dcps/subscription/reader_limits.hpp"
#include "dcps/subscription/time_filter.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/resource_limits.hpp"
#include "infrastructure/status.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"

namespace zorvane::utils::timer {
class TimerHandler;
}

namespace zorvane::dcps::publication {
struct LifespanTimers;
}

namespace zorvane::dcps::subscription {

class ReaderHistoryOwner;
class SampleRejectedNotices;

using infrastructure::DdsResult;
using infrastructure::Duration;
using infrastructure::SampleRejectedStatusKind;
using rtps::entities::history::ChangeKey;
using rtps::entities::history::DataReaderAddResult;
using rtps::entities::history::DataReaderHistoryCell;

// What a reader history is made from: the reader's GUID and QoS, whether its type has a key,
// and the reader's own participant's timer service, on which its lifespan timers and the
// delivery of its SAMPLE_REJECTED events run.
struct DataReaderHistoryAttributes {
  types::Guid reader_guid;
  infrastructure::qos::ReliabilityQosPolicy reliability;
  infrastructure::qos::HistoryQosPolicy history;
  infrastructure::qos::ResourceLimitsQosPolicy resource_limits;
  bool has_key = true;
  infrastructure::qos::OwnershipQosPolicyKind ownership =
      infrastructure::qos::OwnershipQosPolicyKind::Shared;
  DestinationOrderQosPolicyKind destination_order =
      DestinationOrderQosPolicyKind::ByReceptionTimestamp;
  std::weak_ptr<utils::timer::TimerHandler> timer_service;
};

// What the resource limits say of one more change of an instance.
struct RoomPlan {
  enum class Verdict : std::uint8_t {
    Fits,
    // Fits once `victim` is dropped.
    Evict,
    // Under source order, older than the change it would push out: it is dropped instead.
    TooOld,
    // Rejected for `reason`: reported as SAMPLE_REJECTED.
    Reject,
  };
  Verdict verdict = Verdict::Fits;
  SharedCacheChange victim;
  // A new instance at the instance limit takes the place of this idle one.
  std::optional<InstanceHandle> idle_to_free;
  SampleRejectedStatusKind reason = SampleRejectedStatusKind::NotRejected;
};

// What one expiry run of a writer's lifespan timer removed, whether another expiry of the
// writer is pending (else the timer waits one whole lifespan), and the delay the timer was
// aimed at (none when the lifespan cannot be a period).
struct ExpiryRun {
  std::vector<SharedCacheChange> removed;
  bool pending = false;
  std::optional<std::chrono::nanoseconds> delay;
};

// The history of one data reader: the changes it received and has not yet given up, by
// instance, under its history, resource-limit, ownership, destination-order and lifespan
// rules. The RTPS reader cache hands changes to it through the interface it implements; the
// data reader reaches it for reading, taking and the reader's status handling.
//
// It lives in a `DataReaderHistoryCell` made by `create`, and every operation is called with
// that cell locked (the cache's lock, when the cache calls, is taken first). It reaches its
// reader through a `ReaderHistoryOwner` held weakly. Nothing it does calls a listener with a
// lock held: rejections are delivered from the timer thread, and changes that expire are
// handed back to the caller, or from the timer to the owner, to leave the RTPS reader cache
// once the history's lock is released.
//
// Counts are kept as they change, so adding and removing a change costs logarithmic time in
// the number of instances and stored changes; no step of a change walks every instance.
class DataReaderHistory final : public rtps::entities::history::DataReaderHistory {
 public:
  // Builds the history inside its cell; its lifespan timers hold the cell weakly.
  static std::shared_ptr<DataReaderHistoryCell> create(const DataReaderHistoryAttributes& attrs);
  // The history of a cell made by `create`, through its lock.
  static DataReaderHistory& in(DataReaderHistoryCell::Guard& locked);
  // Replaces the history in the locked cell by an empty one made from `attrs`, with the same
  // reader and content filter; for a reader whose QoS changed before anything reached it.
  static void remake(DataReaderHistoryCell::Guard& locked,
                     const DataReaderHistoryAttributes& attrs);

  // Takes the history's lifespan timers off the timer service.
  ~DataReaderHistory() override;
  DataReaderHistory(const DataReaderHistory&) = delete;
  DataReaderHistory& operator=(const DataReaderHistory&) = delete;

  // Installs the data reader; until then every operation that needs it answers "DataReader has
  // been dropped".
  void set_owner(std::weak_ptr<ReaderHistoryOwner> owner);
  // From now on, changes that fail the reader's content filter are refused.
  void install_content_filter();

  // The cache's interface.
  std::int32_t max_samples() override { return limits_.max_samples; }
  bool is_coherent_access() override;
  DdsResult<bool> check_batch_limits(
      const std::map<InstanceHandle, std::size_t>& changes_per_instance) override {
    return fits_resource_limits(changes_per_instance);
  }
  DdsResult<void> stamp_change(CacheChange& change) override {
    return stamp_received_change(change);
  }
  // Refused (an outcome, not an error): a change that fails the content filter, a change of
  // a writer that does not own its instance under exclusive ownership (unregistrations
  // excepted), a change the limits reject, and under source order a change older than the one
  // it would push out of a full history, and a change that is stored already (a
  // redelivery, which would show the application one sample twice). A refused change changes
  // nothing, but that the
  // non-owner is recorded as a writer of the instance. Errors are those
  // of the reader's instance state machine, and "DataReader has been dropped".
  DdsResult<DataReaderAddResult> add_change(const SharedCacheChange& change,
                                            bool apply_filters) override;

  // Sets the instance handle (when the change carries none, from the reader's key hash) and
  // the reception time.
  DdsResult<void> stamp_received_change(CacheChange& change);
  // Whether a group of changes, as counts per instance, fits the limits all together.
  bool fits_resource_limits(
      const std::map<InstanceHandle, std::size_t>& changes_per_instance) const;

  const ReaderLimits& limits() const { return limits_; }
  std::int32_t max_instances() const { return limits_.max_instances; }
  std::int32_t max_samples_per_instance() const { return limits_.max_samples_per_instance; }
  bool evict_on_full() const { return limits_.evict_on_full; }
  bool exclusive_ownership() const { return exclusive_; }
  DestinationOrderQosPolicyKind destination_order() const { return table_.order(); }

  // Counts and limit tests.
  std::size_t sample_count() const { return table_.sample_count(); }
  std::size_t instance_count() const { return table_.instance_count(); }
  bool contains_instance(const InstanceHandle& handle) const { return table_.find(handle); }
  std::size_t instance_sample_count(const InstanceHandle& handle) const;
  // False for a known instance, else whether the instances are at their limit.
  bool instance_limit_reached(const InstanceHandle& handle) const;
  bool sample_limit_reached() const;
  // The sample limit for the nil handle; false for an unknown instance.
  bool instance_sample_limit_reached(const InstanceHandle& handle) const;
  // The instance's record (changes, writers, alive); null when it is unknown.
  const InstanceRecord* instance(const InstanceHandle& handle) const { return table_.find(handle); }

  // Resource limits and eviction. `plan_room` says what one more change of `handle` needs
  // and changes nothing; "There is no change to remove, this should never happen" (or "... in
  // this instance ...") when a limit of 0 or less leaves nothing to evict. `make_room` carries
  // the plan out: it frees the idle instance, evicts and answers the evicted change, or
  // reports the rejection and fails with OutOfResources (as it does, without a report, for a
  // change too old to keep).
  DdsResult<RoomPlan> plan_room(const InstanceHandle& handle, const CacheChange& change) const;
  DdsResult<std::optional<SharedCacheChange>> make_room(const InstanceHandle& handle,
                                                        const CacheChange& change);
  // Removes the first change of the instance whose first change sorts first.
  DdsResult<SharedCacheChange> evict_oldest();
  DdsResult<SharedCacheChange> evict_oldest_in_instance(const InstanceHandle& handle);
  // Drops the idle instance (no changes, no writers) whose handle sorts first; false when
  // there is none.
  bool free_idle_instance();
  // Drops the instance with its changes, writers and the reader's record of it.
  void remove_instance(const InstanceHandle& handle);

  // Removal and retrieval. Removal compares writer and sequence number (no change is stored
  // twice); an instance left with nothing to report (not alive, no changes, no writers) is
  // dropped with it.
  void remove_change(const CacheChange& change);
  // The instances a removal dropped, for a caller that holds the reader's instance records.
  using Reclaimed = common::SmallVector<InstanceHandle, 2>;
  // The same for each of `changes`, the changes of a take, in one pass over each instance. With
  // `reclaimed`, the reader's records of the instances dropped are left to the caller: their
  // handles are appended there.
  void remove_changes(std::span<const SharedCacheChange> changes, Reclaimed* reclaimed = nullptr);
  // Every stored change not expired at `now`, the first `limit` of them: instance by instance,
  // each in its own order. A read that wants a few samples looks at a few changes.
  std::vector<SharedCacheChange> all_changes(const types::RtpsTime& now = types::RtpsTime::now(),
                                             std::size_t limit = kNoLimit) const;
  // Whether a lifespan applies to any stored change: without one no change expires.
  bool has_lifespans() const { return !expiries_.empty(); }
  // Calls `visit(change)` for the changes `all_changes` lists, in its order, in place, until it
  // answers true.
  template <class Visit>
  void each_change_until(const types::RtpsTime& now, Visit&& visit) const {
    const bool check_expiry = !expiries_.empty();
    each_instance_until([&](const InstanceHandle&, const Bucket& changes) {
      for (const auto& change : changes) {
        if (check_expiry && expiries_.expired(*change, now)) continue;
        if (visit(change)) return true;
      }
      return false;
    });
  }
  // The same merged across instances by order key (ties: the instance that sorts first).
  std::vector<SharedCacheChange> changes_in_destination_order(
      const types::RtpsTime& now = types::RtpsTime::now(), std::size_t limit = kNoLimit) const;
  // The first `limit` changes of one instance not expired at `now`, in its order.
  std::vector<SharedCacheChange> instance_changes(const InstanceHandle& handle,
                                                  const types::RtpsTime& now,
                                                  std::size_t limit = kNoLimit) const;
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  // The first instance after `from` (the first one for the nil handle) holding a change.
  std::optional<InstanceHandle> next_instance_with_changes(const InstanceHandle& from) const {
    return table_.next_with_changes(from);
  }
  // Calls `visit(handle, changes)` for each instance that holds changes (expired ones among
  // them), in handle order, until it answers true or no instance with changes is left.
  template <class Visit>
  void each_instance_until(Visit&& visit) const {
    std::size_t left = table_.sample_count();
    if (left == 0) return;
    table_.each_until([&](const InstanceHandle& handle, const InstanceRecord& record) {
      if (record.changes.empty()) return false;
      left -= record.changes.size();
      return visit(handle, record.changes) || left == 0;
    });
  }
  std::set<ChangeKey> instance_change_keys(const InstanceHandle& handle) const;
  // The stored change of `writer` numbered `sn`, null when there is none.
  SharedCacheChange find_change(const types::Guid& writer, types::SequenceNumber sn) const;
  // Whether any instance holds a change.
  bool has_changes() const { return table_.sample_count() > 0; }
  // Drops the instance's changes; the instance stays.
  void clear_instance_changes(const InstanceHandle& handle);

  // Instance writers and ownership. Removes `writer` from `instance` (every instance when
  // none); an instance it leaves without writers moves to NOT_ALIVE_NO_WRITERS when
  // `move_to_no_writers`, and is marked for notification when `with_pending_notification` and
  // its state changed. Answers whether any state changed. An instance the writer never wrote
  // is left alone.
  DdsResult<bool> remove_writer_from_instances(const types::Guid& writer,
                                               std::optional<InstanceHandle> instance,
                                               bool move_to_no_writers,
                                               bool with_pending_notification);
  // Exclusive ownership: the owner leaves the instance (its state stays), so the next
  // strongest writer owns it until the old owner writes again.
  DdsResult<void> release_instance_owner(const InstanceHandle& handle);
  // Drops the instance when nothing of it is left to report; for the reader after it has
  // reported a pending notification. Answers whether it was dropped.
  bool release_idle_instance(const InstanceHandle& handle);
  // The writer is no longer matched: its lifespan timer goes.
  void writer_unmatched(const types::Guid& writer);

  // Lifespan. Removes every change expired now; the caller removes them from the RTPS
  // reader cache once the history's lock is released.
  std::vector<SharedCacheChange> remove_expired_changes();
  // The run of `writer`'s lifespan timer: removes its expired changes and aims the timer at
  // its next expiry, or one `lifespan` later when none is pending.
  ExpiryRun expire_writer_changes(const types::Guid& writer, const Duration& lifespan);
  const std::shared_ptr<publication::LifespanTimers>& lifespan_timers() const {
    return lifespan_timers_;
  }
  const std::shared_ptr<SampleRejectedNotices>& notices() const { return notices_; }
  std::shared_ptr<ReaderHistoryOwner> owner() const { return owner_.lock(); }

  // For `create` only.
  explicit DataReaderHistory(const DataReaderHistoryAttributes& attrs);

 private:
  void insert_change(LifespanReferenceQosPolicyKind reference, InstanceRecord& record,
                     const SharedCacheChange& change);
  // Removes the change from the instances and the lifespan index and answers it (null when it
  // was not stored); drops its instance when `reclaim` and nothing of it is left to report.
  SharedCacheChange take_out(const CacheChange& change, bool reclaim);
  void reclaim_if_idle(const InstanceHandle& handle, Reclaimed* reclaimed = nullptr);
  // `writer` leaves one instance: see `remove_writer_from_instances`.
  DdsResult<bool> writer_leaves(ReaderHistoryOwner& owner, const InstanceHandle& handle,
                                InstanceRecord& record, const types::Guid& writer,
                                bool move_to_no_writers, bool with_pending_notification);
  // Whether `writer` owns the instance of `record` (null: a new one) once recorded.
  static bool owns_after(const InstanceRecord* record, const types::Guid& writer,
                         std::int32_t strength);
  DdsResult<RoomPlan> plan_room(const InstanceHandle& handle, const InstanceRecord* record,
                                const CacheChange& change) const;
  void report_sample_rejected(SampleRejectedStatusKind reason, const InstanceHandle& handle);
  // Re-counts the lifespans when the reader's lifespan reference changed.
  void follow_lifespan_reference();
  // The same with the reference an add already read.
  void follow_lifespan_reference(LifespanReferenceQosPolicyKind reference);
  void supervise_lifespan(const CacheChange& change, const ExpiryEntry& entry);

  const types::Guid reader_guid_;
  const ReaderLimits limits_;
  const bool exclusive_;
  InstanceTable table_;
  LifespanIndex expiries_;
  std::shared_ptr<publication::LifespanTimers> lifespan_timers_;
  std::shared_ptr<SampleRejectedNotices> notices_;
  std::weak_ptr<ReaderHistoryOwner> owner_;
  std::weak_ptr<DataReaderHistoryCell> cell_;
  bool content_filter_ = false;
  // The reader said its subscriber never has coherent access.
  bool never_coherent_ = false;

 public:
  // Time-based filter. Under a minimum separation, an alive sample of an instance that comes
  // sooner than that after the last one let through is held back, the newest in place of
  // older ones, and a one-shot timer on the participant's timer service hands it to the
  // reader's `deliver_filtered_change` once the separation has passed; a dispose or an
  // unregistration drops it; `add_change` answers a sample held back as refused. The table's
  // lock comes after the history's, and the timer service is never called with it held.
  TimeFilterVerdict check_time_based_filter(const SharedCacheChange& change,
                                            std::uint64_t separation_ns,
                                            const types::RtpsTime& now);
  // Arms the instance's delivery timer, due in `delay`, in place of an older one; false when it
  // cannot be armed (the reader gone, no RTPS reader, no timer service).
  bool schedule_filtered_delivery(const InstanceHandle& instance, std::chrono::nanoseconds delay);
  void drop_pending_filtered_change(const InstanceHandle& instance);
  // The delivery timer fired: the sample held back (null when none), counted as let through
  // at `now`; the entry is idle again. The sample passed the content filter when it arrived:
  // handed back to `add_change` next, it is not filtered again.
  SharedCacheChange take_pending_filtered_change(const InstanceHandle& instance,
                                                 const types::RtpsTime& now);
  void remove_time_filter_entry(const InstanceHandle& instance);
  const TimeFilterTable& time_filter_entries() const { return time_filter_; }

 private:
  // The filter's step of `add_change` for a change that passed the owner test: true when it is
  // held back (its writer is recorded on a known instance all the same).
  bool holds_back(const Duration& minimum_separation, const SharedCacheChange& change,
                  InstanceRecord* record);

  TimeFilterTable time_filter_;
  // The held-back sample being delivered: writer and number.
  std::optional<std::pair<types::Guid, types::SequenceNumber>> redelivered_;
  const std::weak_ptr<utils::timer::TimerHandler> timer_service_;
};

}  // namespace zorvane::dcps::subscription
