// The steps every read and take shares once it knows what it selects: marking or removing the
// chosen changes, the reports of instances that lost all their writers, and the bookkeeping
// once the entries are made.

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using infrastructure::InstanceStateKind;
using rtps::entities::history::SharedCacheChange;

// Fills in only what the instance record knows. Sample state, source timestamp, publication handle
// and validity are left for the caller to set, as `no_writers_info` does.
SampleInfo sample_info_of(const types::InstanceHandle& handle, const InstanceInfo& info) {
  SampleInfo out;
  out.view_state = info.view_state;
  out.instance_state = info.instance_state;
  out.disposed_generation_count = info.disposed_generation_count;
  out.no_writers_generation_count = info.no_writers_generation_count;
  out.instance_handle = handle;
  return out;
}

SampleInfo no_writers_info(const types::InstanceHandle& handle, const InstanceInfo& info) {
  SampleInfo out = sample_info_of(handle, info);
  // No change stands behind this report, so it takes the current time, names no writer and is
  // flagged as carrying no data.
  out.source_timestamp = infrastructure::Time::now();
  out.sample_state = infrastructure::SampleStateKind::NOT_READ_SAMPLE_STATE;
  out.instance_state = InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
  out.publication_handle = types::HANDLE_NIL;
  out.valid_data = false;
  return out;
}

// Builds one report without data for each selected instance whose loss of writers is still
// pending, at most `limit` of them, and clears the pending mark so that it is told once. Instances
// the filters leave out keep their mark for a later call.
DdsResult<std::vector<SampleInfo>> DataReader::collect_pending_notifications(
    const InstanceSnapshot& snapshot, const StateList& sample_states, const StateList& view_states,
    const StateList& instance_states, std::optional<types::InstanceHandle> instance,
    std::int32_t limit) {
  std::vector<SampleInfo> reports;
  // The common walk, which runs only while nothing is pending, leaves the snapshot empty.
  if (snapshot.size() == 0) return reports;
  const auto no_writers = InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE.to_bits();
  // A report counts as an unread sample, so a call that selects only READ samples stops here and
  // leaves the pending marks untouched.
  if (limit < 1 ||
      !state_list_admits(sample_states,
                         infrastructure::SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits()) ||
      !state_list_admits(instance_states, no_writers)) {
    return reports;
  }
  for (const auto& [handle, info] : snapshot) {
    if (static_cast<std::int32_t>(reports.size()) >= limit) break;
    if (!info.pending_notification || info.instance_state.to_bits() != no_writers) continue;
    if (instance && handle != *instance) continue;
    if (!state_list_admits(view_states, info.view_state.to_bits())) continue;
    reports.push_back(no_writers_info(handle, info));
    // The mark is cleared in the reader's live records, not in the const snapshot; an instance no
    // longer found there needs no clearing. The lock lasts for one pass of the loop.
    auto infos = instance_infos_.lock();
    if (InstanceInfo* live = infos->find(handle)) infos->set_pending(handle, *live, false);
  }
  // This waits until the loop has let go of the instance records, because the history lock must be
  // taken before the instance-state lock, never after it.
  if (!reports.empty()) {
    // Reported, an instance without changes or writers has nothing left to tell.
    auto locked = history_->lock();
    auto& history = DataReaderHistory::in(locked);
    for (const auto& report : reports) (void)history.release_idle_instance(report.instance_handle);
  }
  return reports;
}

DdsResult<std::vector<Sample>> DataReader::read_or_take_chosen(const Selection& selection,
                                                               std::int32_t remaining,
                                                               const QueryCondition* query,
                                                               bool take) {
  Chosen chosen;
  chosen.take = take;
  auto snapshot = choose_changes(selection, remaining, query, chosen);
  if (!snapshot) return tl::unexpected(snapshot.error());
  std::vector<Sample>& entries = chosen.entries;
  // Empty for a read, which makes the removal below do nothing. The span points into `chosen`,
  // which has to outlive every use of it.
  const std::span<const SharedCacheChange> taken =
      take ? chosen.changes.view() : std::span<const SharedCacheChange>{};
  if (!take && !chosen.changes.empty()) {
    // The marks of one read under one lock.
    auto marks = read_samples_.lock();
    // Marks are kept by writer first, since sequence numbers are unique only within one writer.
    for (const auto& change : chosen.changes) {
      (*marks)[change->writer_guid].insert(change->sequence_number);
    }
    // Stored while the marks are still locked, so it cannot cross with a prune that recomputes the
    // flag from the same map.
    read_marks_held_.store(true, std::memory_order_release);
  }
  if (!chosen.settled) remove_from_history(taken);

  auto reports =
      collect_pending_notifications(*snapshot, selection.sample_states, selection.view_states,
                                    selection.instance_states, selection.instance, remaining);
  // The taken changes may have left the history by now, so their marks and the conditions are
  // still brought up to date. The result of that is dropped in favour of the first error.
  if (!reports) {
    (void)finish_read_or_take(taken, {});
    return tl::unexpected(reports.error());
  }
  for (auto& info : *reports)
    entries.push_back(Sample{.data = std::nullopt, .type_support = type_support_, .info = info});

  // Moving the entries out leaves `taken` valid, as it views the chosen changes and not the
  // entries.
  return conclude_read_or_take(std::move(entries), taken, chosen.settled);
}

DdsResult<void> DataReader::finish_read_or_take(std::span<const SharedCacheChange> taken,
                                                std::span<const types::InstanceHandle> returned) {
  mark_instances_viewed(returned);
  forget_read_marks(taken);
  // Comes last because the triggers depend on the view states and read marks that the two calls
  // above change.
  return refresh_read_conditions();
}

}  // namespace zorvane::dcps::subscription
