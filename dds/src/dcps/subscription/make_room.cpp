// Resource limits and eviction: what one more change of an instance needs, and the eviction
// and instance removal that make it room.

#include <utility>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"

namespace zorvane::dcps::subscription {

namespace {

// The victim stays null except in an Evict plan, and `make_room` relies on that: a null victim is
// how it tells a change that simply fits from one that replaces another.
RoomPlan plan(RoomPlan::Verdict verdict, SharedCacheChange victim = nullptr) {
  RoomPlan result;
  result.verdict = verdict;
  result.victim = std::move(victim);
  return result;
}

// The reason goes with the Reject verdict alone; `make_room` reads it in that case and no other.
RoomPlan reject(SampleRejectedStatusKind reason) {
  RoomPlan result = plan(RoomPlan::Verdict::Reject);
  result.reason = reason;
  return result;
}

// Room by evicting `victim`, unless source order would have the new change replace a newer
// one: a late change is dropped rather than kept in place of what came after it.
DdsResult<RoomPlan> evict(const SharedCacheChange& victim, const CacheChange& change,
                          DestinationOrderQosPolicyKind order, const char* none) {
  // A limit can be reached with nothing held, as with a limit of 0, where 0 >= 0 is already full.
  // There is then nothing to evict, and the caller gets an error instead of a plan.
  if (!victim) return infrastructure::fail_with(none);
  // The comparison is strict, so a tie still evicts: against a victim with key 7, a change with
  // key 5 is TooOld and one with key 7 replaces it.
  if (order == DestinationOrderQosPolicyKind::BySourceTimestamp &&
      order_key(change, order) < order_key(*victim, order)) {
    return plan(RoomPlan::Verdict::TooOld);
  }
  return plan(RoomPlan::Verdict::Evict, victim);
}

constexpr const char* kNoChange = "There is no change to remove, this should never happen";
constexpr const char* kNoChangeInInstance =
    "There is no change to remove in this instance, this should never happen";

}  // namespace

DdsResult<RoomPlan> DataReaderHistory::plan_room(const InstanceHandle& handle,
                                                 const CacheChange& change) const {
  return plan_room(handle, table_.find(handle), change);
}

// Decides without changing anything, so a rejected change leaves the history as it was. The checks
// run from narrow to wide: samples of the instance, number of instances, then samples in total. A
// null `record` means the table does not hold the instance yet.
DdsResult<RoomPlan> DataReaderHistory::plan_room(const InstanceHandle& handle,
                                                 const InstanceRecord* record,
                                                 const CacheChange& change) const {
  const auto order = table_.order();
  if (!handle.is_nil()) {
    // A full instance gives up its own first change, never one of another instance. The total
    // needs no check after that, as one change leaves for the one that comes.
    if (record &&
        static_cast<std::int64_t>(record->changes.size()) >= limits_.max_samples_per_instance) {
      if (!limits_.evict_on_full) {
        return reject(SampleRejectedStatusKind::RejectedBySamplesPerInstanceLimit);
      }
      return evict(record->changes.empty() ? nullptr : record->changes.front(), change, order,
                   kNoChangeInInstance);
    }
    std::optional<InstanceHandle> idle;
    // Only an instance without a record would add to the count. The idle one is just noted here,
    // since the total limit below may still refuse the change.
    if (!record && static_cast<std::int64_t>(table_.instance_count()) >= limits_.max_instances) {
      idle = table_.first_idle();
      // `evict_on_full` has no say here: an instance is given up for another only when it is idle.
      if (!idle) return reject(SampleRejectedStatusKind::RejectedByInstancesLimit);
    }
    if (!sample_limit_reached()) {
      RoomPlan fits;
      fits.idle_to_free = idle;
      return fits;
    }
    if (!limits_.evict_on_full) return reject(SampleRejectedStatusKind::RejectedBySamplesLimit);
    // Here the victim may belong to any instance, unlike the per-instance case above.
    auto evicting = evict(table_.oldest_first_change(), change, order, kNoChange);
    if (evicting) evicting->idle_to_free = idle;
    return evicting;
  }
  // A nil handle names no instance, so only the total limit applies.
  if (!sample_limit_reached()) return RoomPlan{};
  if (!limits_.evict_on_full) return reject(SampleRejectedStatusKind::RejectedBySamplesLimit);
  return evict(table_.oldest_first_change(), change, order, kNoChange);
}

// Carries out the plan. An empty optional means the change fits without eviction; otherwise the
// caller receives the evicted change. Both refusals return before anything is removed.
DdsResult<std::optional<SharedCacheChange>> DataReaderHistory::make_room(
    const InstanceHandle& handle, const CacheChange& change) {
  auto plan = plan_room(handle, change);
  if (!plan) return tl::unexpected(std::move(plan.error()));
  switch (plan->verdict) {
    case RoomPlan::Verdict::Reject:
      // TooOld ends in the same error, but only a Reject is reported as a rejected sample.
      report_sample_rejected(plan->reason, handle);
      return infrastructure::fail(infrastructure::DdsError::Kind::OutOfResources);
    case RoomPlan::Verdict::TooOld:
      return infrastructure::fail(infrastructure::DdsError::Kind::OutOfResources);
    case RoomPlan::Verdict::Fits:
    case RoomPlan::Verdict::Evict:
      break;
  }
  if (plan->idle_to_free) remove_instance(*plan->idle_to_free);
  if (!plan->victim) return std::nullopt;
  // The plan's shared pointer keeps the victim alive through the removal, so it is moved out to
  // the caller only afterwards.
  take_out(*plan->victim, true);
  return std::optional<SharedCacheChange>(std::move(plan->victim));
}

DdsResult<SharedCacheChange> DataReaderHistory::evict_oldest() {
  SharedCacheChange oldest = table_.oldest_first_change();
  if (!oldest) return infrastructure::fail_with(kNoChange);
  take_out(*oldest, true);
  return oldest;
}

DdsResult<SharedCacheChange> DataReaderHistory::evict_oldest_in_instance(
    const InstanceHandle& handle) {
  const InstanceRecord* record = table_.find(handle);
  if (!record || record->changes.empty()) return infrastructure::fail_with(kNoChangeInInstance);
  // A copy of the pointer, not a reference into the record's list, so the change outlives its
  // removal and can be returned.
  SharedCacheChange first = record->changes.front();
  take_out(*first, true);
  return first;
}

bool DataReaderHistory::free_idle_instance() {
  const auto idle = table_.first_idle();
  if (!idle) return false;
  remove_instance(*idle);
  return true;
}

void DataReaderHistory::remove_instance(const InstanceHandle& handle) {
  // The expiries go first because they are found through the record's changes, which are gone once
  // the table erases the instance.
  if (const InstanceRecord* record = table_.find(handle)) {
    for (const auto& change : record->changes) expiries_.remove(*change);
  }
  table_.erase(handle);
  remove_time_filter_entry(handle);
  // The owner is held weakly: when it is already gone, its instance info needs no removal.
  if (const auto owner = owner_.lock()) owner->remove_instance_info(handle);
}

}  // namespace zorvane::dcps::subscription
