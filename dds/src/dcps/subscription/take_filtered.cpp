// The general read and take: state masks or a condition, one instance or the next one, a sample
// limit.

#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using types::InstanceHandle;

DdsResult<std::vector<Sample>> DataReader::take_filtered(
    std::int32_t max_samples, const InstanceHandle& handle, StateListArg sample_states,
    StateListArg view_states, StateListArg instance_states,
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
  const Selection selection{masks->sample_states, masks->view_states, masks->instance_states,
                            instance, condition != nullptr};
  return read_or_take_chosen(selection, sample_limit_of(max_samples), masks->query, take);
}

}  // namespace zorvane::dcps::subscription
