// The time-based filter: the per-instance verdicts, the history's step of adding a change
// that holds samples back, and the arming of the timer that delivers them later.

#include "dcps/subscription/time_filter.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::dcps::subscription {

namespace {

using rtps::entities::history::ChangeKind;
using types::RtpsTime;
using Verdict = TimeFilterVerdict::Kind;

// A separation in nanoseconds; a negative one filters nothing.
std::uint64_t separation_nanos(const Duration& separation) {
  const std::int64_t total = std::int64_t{separation.sec} * 1'000'000'000 + separation.nanosec;
  return total < 0 ? 0 : static_cast<std::uint64_t>(total);
}

std::chrono::nanoseconds delay_until(const RtpsTime& next, const RtpsTime& now) {
  const std::uint64_t at = types::rtps_time_to_nanos(next);
  const std::uint64_t current = types::rtps_time_to_nanos(now);
  constexpr auto kLongestDelay =
      static_cast<std::uint64_t>(std::numeric_limits<std::chrono::nanoseconds::rep>::max());
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(std::min(at > current ? at - current : 0, kLongestDelay)));
}

}  // namespace

TimeFilterVerdict TimeFilterTable::check(const SharedCacheChange& change,
                                         std::uint64_t separation_ns, const RtpsTime& now) {
  auto entries = entries_.lock();
  auto [found, made] = entries->try_emplace(change->instance_handle);
  TimeFilterEntry& entry = found->second;
  if (made) {
    entry.last_accepted = now;
    return {};
  }
  if (entry.delivery_scheduled) {
    entry.pending_change = change;
    return {.kind = Verdict::Withheld};
  }
  const RtpsTime next = types::add_nanos(entry.last_accepted, separation_ns);
  if (!(now < next)) {
    entry.last_accepted = now;
    return {};
  }
  entry.pending_change = change;
  entry.delivery_scheduled = true;
  return {.kind = Verdict::Deferred, .delay = delay_until(next, now)};
}

void TimeFilterTable::drop_pending(const InstanceHandle& instance) {
  SharedCacheChange dropped;
  auto entries = entries_.lock();
  const auto found = entries->find(instance);
  if (found != entries->end()) dropped = std::move(found->second.pending_change);
}

SharedCacheChange TimeFilterTable::take_pending(const InstanceHandle& instance,
                                                const RtpsTime& now) {
  auto entries = entries_.lock();
  const auto found = entries->find(instance);
  if (found == entries->end()) return nullptr;
  TimeFilterEntry& entry = found->second;
  entry.delivery_scheduled = false;
  SharedCacheChange pending = std::move(entry.pending_change);
  if (pending) entry.last_accepted = now;
  return pending;
}

void TimeFilterTable::unschedule(const InstanceHandle& instance, const RtpsTime& now) {
  SharedCacheChange released;
  auto entries = entries_.lock();
  const auto found = entries->find(instance);
  if (found == entries->end()) return;
  found->second.delivery_scheduled = false;
  found->second.last_accepted = now;
  released = std::move(found->second.pending_change);
}

void TimeFilterTable::remove(const InstanceHandle& instance) {
  SharedCacheChange released;
  auto entries = entries_.lock();
  const auto found = entries->find(instance);
  if (found == entries->end()) return;
  released = std::move(found->second.pending_change);
  entries->erase(found);
}

std::optional<TimeFilterEntry> TimeFilterTable::entry(const InstanceHandle& instance) const {
  auto entries = entries_.lock();
  const auto found = entries->find(instance);
  if (found == entries->end()) return std::nullopt;
  return found->second;
}

TimeFilterVerdict DataReaderHistory::check_time_based_filter(const SharedCacheChange& change,
                                                             std::uint64_t separation_ns,
                                                             const RtpsTime& now) {
  return time_filter_.check(change, separation_ns, now);
}

bool DataReaderHistory::schedule_filtered_delivery(const InstanceHandle& instance,
                                                   std::chrono::nanoseconds delay) {
  const auto owner = owner_.lock();
  if (!owner) return false;
  const auto rtps_reader = owner->rtps_reader_guid();
  if (!rtps_reader) return false;
  const auto service = timer_service_.lock();
  if (!service) return false;
  const auto key = utils::timer::TimerKey::entity_guid_byte(
      rtps_reader->entity_id, types::Guid::from_instance_handle(instance),
      instance.is_defined ? 1 : 0);
  // The timer service keeps a pending timer over a new one of the same key.
  service->remove(key);
  service->add(key, delay,
               utils::timer::make_timer_callback(
                   [reader = std::weak_ptr<ReaderHistoryOwner>(owner), instance] {
                     if (const auto alive = reader.lock()) alive->deliver_filtered_change(instance);
                   }),
               false);
  return true;
}

void DataReaderHistory::drop_pending_filtered_change(const InstanceHandle& instance) {
  time_filter_.drop_pending(instance);
}

SharedCacheChange DataReaderHistory::take_pending_filtered_change(const InstanceHandle& instance,
                                                                  const RtpsTime& now) {
  SharedCacheChange pending = time_filter_.take_pending(instance, now);
  if (pending) redelivered_.emplace(pending->writer_guid, pending->sequence_number);
  return pending;
}

void DataReaderHistory::remove_time_filter_entry(const InstanceHandle& instance) {
  time_filter_.remove(instance);
}

bool DataReaderHistory::holds_back(const Duration& minimum_separation,
                                   const SharedCacheChange& change, InstanceRecord* record) {
  const std::uint64_t separation = separation_nanos(minimum_separation);
  if (separation == 0) return false;
  const InstanceHandle handle = change->instance_handle;
  if (change->kind != ChangeKind::Alive) {
    // A dispose or unregistration is not held back, and what was held back before it is stale.
    drop_pending_filtered_change(handle);
    return false;
  }
  const RtpsTime now = RtpsTime::now();
  const TimeFilterVerdict verdict = check_time_based_filter(change, separation, now);
  if (verdict.kind == Verdict::Accept) return false;
  if (verdict.kind == Verdict::Deferred && !schedule_filtered_delivery(handle, verdict.delay)) {
    // Nothing would ever deliver it, and a scheduled entry would hold back every later sample
    // of the instance: it goes through now instead.
    time_filter_.unschedule(handle, now);
    return false;
  }
  // The writer is still live on the instance while its samples wait.
  if (record) {
    table_.edit(handle, *record, [&](InstanceRecord& r) {
      r.writers.insert({change->writer_guid, change->writer_ownership_strength.value_or(0)});
    });
  }
  return true;
}

}  // namespace zorvane::dcps::subscription
