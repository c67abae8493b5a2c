// The general read and take: state masks, one instance or the next one, a sample limit, then
// the reports of instances that lost all their writers.

#include "common/log.hpp"
#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using rtps::entities::history::SharedCacheChange;
using types::InstanceHandle;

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
    auto next = next_instance_after(handle);
    if (!next) return tl::unexpected(next.error());
    if (!*next) return fail(DdsError::Kind::NoData);
    instance = *next;
  }
  if (auto cleared = set_data_available_changed(false); !cleared) {
    return tl::unexpected(cleared.error());
  }
  auto masks = masks_of(condition, sample_states, view_states, instance_states);
  if (!masks) return tl::unexpected(masks.error());

  std::int32_t remaining = sample_limit_of(max_samples);
  std::vector<Sample> entries;
  std::vector<SharedCacheChange> taken;
  const Selection selection{masks->sample_states, masks->view_states, masks->instance_states,
                            instance};
  auto snapshot =
      walk_history(selection, remaining,
                   [&](const SharedCacheChange& change, infrastructure::SampleStateKind state,
                       const InstanceInfo& info) -> DdsResult<bool> {
                     auto sample = change_to_sample(change, change->instance_handle, state, info);
                     // Nothing leaves the history unless it is returned.
                     if (!sample) {
                       ZORVANE_LOG_ERROR("zorvane::dcps::subscription::data_reader",
                                         "A sample that cannot be built stays in the history: {}",
                                         sample.error().message());
                       return false;
                     }
                     if (take) {
                       remove_from_history(*change);
                       taken.push_back(change);
                     } else {
                       (void)mark_sample_read(change->writer_guid, change->sequence_number);
                     }
                     entries.push_back(std::move(*sample));
                     return true;
                   });
  if (!snapshot) {
    (void)finish_read_or_take(taken, {});
    return tl::unexpected(snapshot.error());
  }

  auto reports = collect_pending_notifications(*snapshot, masks->sample_states, masks->view_states,
                                               masks->instance_states, instance, remaining);
  if (!reports) return tl::unexpected(reports.error());
  for (auto& info : *reports)
    entries.push_back(Sample{.data = std::nullopt, .type_support = type_support_, .info = info});

  return conclude_read_or_take(std::move(entries), taken);
}

}  // namespace zorvane::dcps::subscription
