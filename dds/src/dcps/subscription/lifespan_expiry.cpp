// Expiry by lifespan: the per-writer timers on the reader's participant timer service, their
// runs, and the removal of every expired change before a read or take.

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "dcps/publication/lifespan_timer.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"
#include "utils/timer/timer_callback.hpp"

namespace zorvane::dcps::subscription {

namespace types = zorvane::types;

namespace {

// The body of a writer's lifespan timer. It holds the history's cell weakly and does nothing
// once the history is gone; the changes it removes leave the RTPS reader cache after the
// history's lock is released (the cache's lock comes first).
utils::timer::TimerCallback lifespan_callback(std::weak_ptr<DataReaderHistoryCell> cell,
                                              const types::Guid& writer, const Duration& lifespan) {
  return utils::timer::make_timer_callback([cell = std::move(cell), writer, lifespan] {
    const std::shared_ptr<DataReaderHistoryCell> strong = cell.lock();
    if (!strong) return;
    ExpiryRun run;
    std::shared_ptr<ReaderHistoryOwner> owner;
    {
      auto locked = strong->lock();
      if (!*locked) return;
      DataReaderHistory& history = DataReaderHistory::in(locked);
      run = history.expire_writer_changes(writer, lifespan);
      owner = history.owner();
    }
    if (owner && !run.removed.empty()) owner->changes_expired(run.removed);
  });
}

std::chrono::nanoseconds until(const types::RtpsTime& when, const types::RtpsTime& now) {
  const std::uint64_t at = publication::rtps_time_nanos(when);
  const std::uint64_t current = publication::rtps_time_nanos(now);
  constexpr auto kLongest =
      static_cast<std::uint64_t>(std::numeric_limits<std::chrono::nanoseconds::rep>::max());
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(std::min(at > current ? at - current : 0, kLongest)));
}

// The due change of `entry` in its instance; null when it is gone.
SharedCacheChange find_due(const InstanceTable& table, const types::Guid& writer,
                           const ExpiryEntry& entry) {
  const InstanceRecord* record = table.find(entry.instance_handle);
  if (!record) return nullptr;
  for (const auto& change : record->changes) {
    if (change->sequence_number == entry.sequence_number && change->writer_guid == writer) {
      return change;
    }
  }
  return nullptr;
}

}  // namespace

void DataReaderHistory::follow_lifespan_reference() {
  if (const auto owner = owner_.lock()) follow_lifespan_reference(owner->lifespan_reference());
}

void DataReaderHistory::follow_lifespan_reference(LifespanReferenceQosPolicyKind reference) {
  if (reference == expiries_.reference()) return;
  expiries_.reset(reference);
  table_.each([&](const InstanceHandle&, const InstanceRecord& record) {
    for (const auto& change : record.changes) (void)expiries_.add(*change);
  });
}

void DataReaderHistory::supervise_lifespan(const CacheChange& change, const ExpiryEntry& entry) {
  const types::Guid& writer = change.writer_guid;
  if (expiries_.earliest(writer) != entry.expiry) return;  // the timer is due sooner already
  // A negative lifespan counts as none: such a change is due at once.
  Duration period = *change.lifespan_duration;
  if (period.sec < 0) period = infrastructure::kDurationZero;
  (void)publication::install_lifespan_timer(*lifespan_timers_, writer, period,
                                            lifespan_callback(cell_, writer, period));
  (void)publication::reschedule_lifespan_timer(*lifespan_timers_, writer,
                                               until(entry.expiry, types::RtpsTime::now()));
}

ExpiryRun DataReaderHistory::expire_writer_changes(const types::Guid& writer,
                                                   const Duration& lifespan) {
  const types::RtpsTime now = types::RtpsTime::now();
  follow_lifespan_reference();
  ExpiryRun run;
  for (const ExpiryEntry& entry : expiries_.due(writer, now)) {
    if (const SharedCacheChange due = find_due(table_, writer, entry)) {
      if (auto gone = take_out(*due, true)) run.removed.push_back(std::move(gone));
    }
  }
  const auto next = expiries_.earliest(writer);
  run.pending = next.has_value();
  if (next) {
    run.delay = until(*next, now);
  } else if (auto whole = Duration::to_std(lifespan)) {
    run.delay = *whole;
  }
  if (run.delay)
    (void)publication::reschedule_lifespan_timer(*lifespan_timers_, writer, *run.delay);
  return run;
}

std::vector<SharedCacheChange> DataReaderHistory::remove_expired_changes() {
  std::vector<SharedCacheChange> removed;
  if (expiries_.empty()) return removed;
  const types::RtpsTime now = types::RtpsTime::now();
  follow_lifespan_reference();
  for (const auto& [writer, entry] : expiries_.all_due(now)) {
    if (const SharedCacheChange due = find_due(table_, writer, entry)) {
      if (auto gone = take_out(*due, true)) removed.push_back(std::move(gone));
    }
  }
  return removed;
}

void DataReaderHistory::writer_unmatched(const types::Guid& writer) {
  publication::remove_lifespan_timer(*lifespan_timers_, writer);
}

}  // namespace zorvane::dcps::subscription
