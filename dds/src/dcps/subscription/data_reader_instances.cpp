// What the reader history asks of its data reader besides the instance state machine and the
// content filter: instance handles of received changes, pending notifications, forgetting
// instances, the removal of expired changes from the RTPS reader cache and the rejected samples.

#include <any>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/instance_keys_internal.hpp"
#include "dcps/subscription/queried_sample.hpp"
#include "dcps/subscription/sample_access_internal.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "xtypes/boxed_sample.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using infrastructure::InstanceStateKind;
using rtps::entities::history::ChangeKind;

DdsResult<types::InstanceHandle> DataReader::instance_handle_of_change(
    const rtps::entities::history::CacheChange& change) {
  if (!change.instance_handle.is_nil()) return change.instance_handle;
  // A keyless type has one instance.
  if (!type_support_ || !type_support_->has_key()) return change.instance_handle;
  const auto bytes = change.data_payload.bytes();
  const bool alive = change.kind == ChangeKind::Alive || change.kind == ChangeKind::AliveFiltered;
  if (alive) {
    // Decoded once for the arrival: the content filter and the conditions look at it too.
    if (const auto decoded = arrival_sample(change)) {
      return type_support_->instance_handle(decoded->value());
    }
    // Not a sample of the reader's type: the type support's own decoding tells why.
    auto sample = type_support_->deserialize(bytes, nullptr);
    if (!sample) return tl::unexpected(sample.error());
    return type_support_->instance_handle(sample->ref());
  }
  // A dispose or unregistration carries the key alone.
  auto key = decode_key_payload(*type_support_, bytes);
  if (!key) return tl::unexpected(key.error());
  return key->handle;
}

infrastructure::qos::LifespanReferenceQosPolicyKind DataReader::lifespan_reference() {
  return qos_.load()->lifespan_reference.kind;
}

DdsResult<void> DataReader::set_pending_notification(const types::InstanceHandle& instance) {
  auto infos = instance_infos_.lock();
  if (InstanceInfo* info = infos->find(instance)) infos->set_pending(instance, *info, true);
  return {};
}

void DataReader::remove_instance_info(const types::InstanceHandle& instance) {
  instance_infos_.lock()->erase(instance);
  instance_moves_.fetch_add(1, std::memory_order_relaxed);
}

void DataReader::mark_instance_viewed(const types::InstanceHandle& handle) {
  mark_instances_viewed({&handle, 1});
}

void DataReader::mark_instances_viewed(std::span<const types::InstanceHandle> handles) {
  if (handles.empty()) return;
  auto infos = instance_infos_.lock();
  for (const auto& handle : handles) {
    InstanceInfo* info = infos->find(handle);
    if (info && info->view_state == infrastructure::ViewStateKind::NEW_VIEW_STATE) {
      info->view_state = infrastructure::ViewStateKind::NOT_NEW_VIEW_STATE;
    }
  }
}

std::map<types::InstanceHandle, InstanceStateKind> DataReader::instance_states() const {
  std::map<types::InstanceHandle, InstanceStateKind> states;
  // Held for the whole walk: a guard made in the loop's head would end before it.
  auto infos = instance_infos_.lock();
  for (const auto& [handle, info] : infos->infos()) states.emplace(handle, info.instance_state);
  return states;
}

void DataReader::changes_expired(
    const std::vector<rtps::entities::history::SharedCacheChange>& changes) {
  // The history held them alone; a reader that never had an RTPS reader received none.
  if (changes.empty() || !get_rtps_reader()) return;
  // No condition stays true for a sample that is gone.
  if (auto refreshed = refresh_read_conditions(); !refreshed) log_failed_refresh(refreshed.error());
}

void DataReader::on_sample_rejected(const infrastructure::SampleRejectedStatus& status) {
  raise_status(infrastructure::StatusKind::SAMPLE_REJECTED.to_bits(),
               std::make_shared<const std::any>(status));
}

}  // namespace zorvane::dcps::subscription
