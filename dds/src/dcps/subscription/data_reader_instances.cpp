// What the reader history asks of its data reader: instance handles of received changes, the
// instance records (kept minimal until the instance state machine comes), the removal of
// expired changes from the RTPS reader cache and the rejected samples.

#include <any>

#include "dcps/infrastructure/deadline_monitor.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "xtypes/boxed_sample.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::InstanceStateKind;
using rtps::entities::history::ChangeKind;

DdsResult<rtps::types::InstanceHandle> DataReader::instance_handle_of_change(
    const rtps::entities::history::CacheChange& change) {
  if (change.instance_handle.is_defined) return change.instance_handle;
  // A keyless type has one instance.
  if (!type_support_ || !type_support_->has_key()) return rtps::types::InstanceHandle{};
  const auto bytes = change.data_payload.bytes();
  const bool alive = change.kind == ChangeKind::Alive || change.kind == ChangeKind::AliveFiltered;
  auto sample = alive ? type_support_->deserialize(bytes, nullptr)
                      : type_support_->deserialize_key_payload(bytes);
  if (!sample) return tl::unexpected(sample.error());
  return type_support_->instance_handle(sample->ref());
}

infrastructure::qos::LifespanReferenceQosPolicyKind DataReader::lifespan_reference() {
  return qos_.load()->lifespan_reference.kind;
}

// Content-filtered topics come later: nothing is filtered yet.
bool DataReader::passes_content_filter(const rtps::entities::history::CacheChange& /*change*/) {
  return true;
}

DdsResult<bool> DataReader::update_instance_state(
    const rtps::types::InstanceHandle& instance, InstanceStateKind state,
    const rtps::entities::history::CacheChange* /*change*/) {
  const bool alive = state == InstanceStateKind::ALIVE_INSTANCE_STATE;
  bool changed = false;
  {
    auto infos = instance_infos_.lock();
    auto& info = infos->try_emplace(instance, InstanceInfo{InstanceStateKind::ALIVE_INSTANCE_STATE})
                     .first->second;
    if (alive) {
      changed = info.state != state;
      info.state = state;
    } else if (info.state == InstanceStateKind::ALIVE_INSTANCE_STATE) {
      if (is_deleted()) return tl::unexpected(DdsError(DdsError::Kind::AlreadyDeleted));
      info.state = state;
      changed = true;
    }
  }
  // Lock order: instance records before the deadline monitor, never together here.
  auto monitor = deadline_monitor_.lock();
  if (*monitor) {
    if (alive) {
      (*monitor)->register_instance(instance);
    } else if (changed) {
      (*monitor)->unregister_instance(instance);
    }
  }
  return changed;
}

DdsResult<void> DataReader::set_pending_notification(const rtps::types::InstanceHandle& instance) {
  auto infos = instance_infos_.lock();
  if (auto found = infos->find(instance); found != infos->end()) {
    found->second.pending_notification = true;
  }
  return {};
}

void DataReader::remove_instance_info(const rtps::types::InstanceHandle& instance) {
  instance_infos_.lock()->erase(instance);
}

std::map<rtps::types::InstanceHandle, InstanceStateKind> DataReader::instance_states() const {
  std::map<rtps::types::InstanceHandle, InstanceStateKind> states;
  for (const auto& [handle, info] : *instance_infos_.lock()) states.emplace(handle, info.state);
  return states;
}

void DataReader::remove_from_reader_cache(
    const std::vector<rtps::entities::history::SharedCacheChange>& changes) {
  auto reader = get_rtps_reader();
  if (!reader || changes.empty()) return;
  auto cache = (*reader)->reader_cache()->lock();
  for (const auto& change : changes) cache->remove_change(change);
}

void DataReader::on_sample_rejected(const infrastructure::SampleRejectedStatus& status) {
  raise_status(infrastructure::StatusKind::SAMPLE_REJECTED.to_bits(),
               std::make_shared<const std::any>(status));
}

}  // namespace zorvane::dcps::subscription
