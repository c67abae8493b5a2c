// The general read and take: state masks, one instance or the next one, a sample limit, then
// the reports of instances that lost all their writers.

#include <algorithm>

#include "common/log.hpp"
#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using rtps::entities::history::SharedCacheChange;
using types::InstanceHandle;

namespace {

// The instance after `from` (the first for the nil handle) among those with a change or a
// report waiting; none when there is no such instance or it is the nil handle.
std::optional<InstanceHandle> next_instance_after(const InstanceHandle& from,
                                                  const std::vector<SharedCacheChange>& changes,
                                                  const InstanceSnapshot& snapshot) {
  std::optional<InstanceHandle> best;
  const auto consider = [&](const InstanceHandle& candidate) {
    if (!from.is_nil() && !(from < candidate)) return;
    if (!best || candidate < *best) best = candidate;
  };
  for (const auto& change : changes) consider(change->instance_handle);
  for (const auto& [handle, info] : snapshot) {
    if (info.pending_notification) consider(handle);
  }
  if (best && best->is_nil()) return std::nullopt;
  return best;
}

}  // namespace

DdsResult<std::vector<Sample>> DataReader::take_filtered(
    std::int32_t max_samples, const InstanceHandle& handle,
    const std::optional<StateList>& sample_states, const std::optional<StateList>& view_states,
    const std::optional<StateList>& instance_states,
    const std::shared_ptr<AnyReadCondition>& condition, bool next_instance, bool instance_only,
    bool take) {
  if (auto readable = check_readable(); !readable) return tl::unexpected(readable.error());
  if (max_samples == 0) return fail(DdsError::Kind::BadParameter);
  std::lock_guard access(access_lock_);

  std::optional<InstanceHandle> instance;
  if (instance_only) {
    if (handle.is_nil()) return fail(DdsError::Kind::BadParameter);
    instance = handle;
  } else if (next_instance) {
    auto changes = collect_changes();
    if (!changes) return tl::unexpected(changes.error());
    auto snapshot = snapshot_instance_infos(*changes);
    if (!snapshot) return tl::unexpected(snapshot.error());
    instance = next_instance_after(handle, *changes, *snapshot);
    if (!instance) return fail(DdsError::Kind::NoData);
  }
  if (auto cleared = set_data_available_changed(false); !cleared) {
    return tl::unexpected(cleared.error());
  }
  std::int32_t remaining = sample_limit_of(max_samples);
  auto collected = collect_changes();
  if (!collected) return tl::unexpected(collected.error());
  auto masks = masks_of(condition, sample_states, view_states, instance_states);
  if (!masks) return tl::unexpected(masks.error());
  auto snapshot = snapshot_instance_infos(*collected);
  if (!snapshot) return tl::unexpected(snapshot.error());

  std::vector<Sample> entries;
  std::vector<SharedCacheChange> taken;
  const Selection selection{masks->sample_states, masks->view_states, masks->instance_states,
                            instance};
  auto walked =
      walk_changes(*collected, *snapshot, selection, remaining,
                   [&](const SharedCacheChange& change, infrastructure::SampleStateKind state,
                       const InstanceInfo& info) -> DdsResult<bool> {
                     auto sample = change_to_sample(change, change->instance_handle, state, info);
                     if (take) {
                       remove_from_history(*change);
                       taken.push_back(change);
                     }
                     if (!sample) return false;
                     if (!take)
                       (void)mark_sample_read(change->writer_guid, change->sequence_number);
                     entries.push_back(std::move(*sample));
                     return true;
                   });
  if (!walked) return tl::unexpected(walked.error());

  auto reports = collect_pending_notifications(*snapshot, masks->sample_states, masks->view_states,
                                               masks->instance_states, instance, remaining);
  if (!reports) return tl::unexpected(reports.error());
  for (auto& info : *reports)
    entries.push_back(Sample{.data = std::nullopt, .type_support = type_support_, .info = info});

  return conclude_read_or_take(std::move(entries), *collected, taken);
}

}  // namespace zorvane::dcps::subscription
