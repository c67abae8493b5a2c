// What every read and take starts from: the checks, the reader's changes in return order once
// expired ones are gone, a copy of the instance records; and the has-data question.

#include <algorithm>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/subscriber.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using rtps::entities::history::SharedCacheChange;

DdsResult<void> DataReader::check_readable() const {
  if (is_deleted()) return infrastructure::fail(DdsError::Kind::AlreadyDeleted);
  if (!is_enabled()) return infrastructure::fail(DdsError::Kind::NotEnabled);
  // As `get_rtps_reader` answers, without taking a reference per read or take.
  if (rtps_reader_slot().expired()) {
    return infrastructure::fail_with("RTPS Reader is not initialized");
  }
  return {};
}

DdsResult<std::vector<SharedCacheChange>> DataReader::collect_changes(
    const std::optional<types::InstanceHandle>& instance, std::size_t limit) {
  const bool topic_order = !instance && topic_ordered_access();
  std::vector<SharedCacheChange> expired;
  std::vector<SharedCacheChange> changes;
  {
    auto locked = history_->lock();
    auto& history = DataReaderHistory::in(locked);
    expired = history.remove_expired_changes();
    const auto now = types::RtpsTime::now();
    if (instance) {
      changes = history.instance_changes(*instance, now, limit);
    } else if (topic_order) {
      changes = history.changes_in_destination_order(now, limit);
    } else {
      changes = history.all_changes(now, limit);
    }
  }
  // Expired changes refresh the conditions once the history is released.
  changes_expired(expired);
  return changes;
}

bool DataReader::topic_ordered_access() const {
  // Each read and take asks: once known, a look at the subscriber's life is all it costs.
  if (const auto known = topic_order_.get()) {
    return *known && !subscriber_.expired() && !is_deleted();
  }
  const auto subscriber = subscriber_.lock();
  if (!subscriber || is_deleted()) return false;
  const auto ordered = subscriber->topic_ordered_access();
  if (!ordered) return false;
  if (subscriber->is_enabled()) topic_order_.keep(*ordered);
  return *ordered;
}

DdsResult<std::optional<types::InstanceHandle>> DataReader::next_instance_after(
    const types::InstanceHandle& from) {
  std::vector<SharedCacheChange> expired;
  std::optional<types::InstanceHandle> best;
  {
    auto locked = history_->lock();
    auto& history = DataReaderHistory::in(locked);
    expired = history.remove_expired_changes();
    best = history.next_instance_with_changes(from);
  }
  changes_expired(expired);
  {
    auto infos = instance_infos_.lock();
    for (const auto& handle : infos->pending()) {
      if (!from.is_nil() && !(from < handle)) continue;
      if (best && !(handle < *best)) continue;
      if (const InstanceInfo* info = infos->find(handle); info && info->pending_notification) {
        best = handle;
      }
    }
  }
  if (best && best->is_nil()) return std::optional<types::InstanceHandle>{};
  return best;
}

DdsResult<InstanceInfoMap> DataReader::snapshot_instance_infos() const {
  return instance_infos_.lock()->infos();
}

DdsResult<InstanceSnapshot> DataReader::snapshot_instance_infos(
    const std::vector<SharedCacheChange>& changes) const {
  auto infos = instance_infos_.lock();
  // The handles first, each once, in order; runs of one instance are the common case.
  common::SmallVector<types::InstanceHandle, 4> handles;
  handles.reserve(std::min(changes.size(), infos->infos().size()) + infos->pending().size());
  const types::InstanceHandle* previous = nullptr;
  for (const auto& change : changes) {
    if (previous && *previous == change->instance_handle) continue;
    previous = &change->instance_handle;
    handles.push_back(change->instance_handle);
  }
  for (const auto& handle : infos->pending()) handles.push_back(handle);
  std::sort(handles.begin(), handles.end());
  InstanceSnapshot snapshot;
  const types::InstanceHandle* last = nullptr;
  for (const auto& handle : handles) {
    if (last && *last == handle) continue;
    last = &handle;
    if (InstanceInfo* info = infos->find(handle)) snapshot.append(handle, *info);
  }
  return snapshot;
}

DdsResult<bool> DataReader::has_data() {
  std::vector<SharedCacheChange> expired;
  bool any = false;
  {
    auto locked = history_->lock();
    auto& history = DataReaderHistory::in(locked);
    expired = history.remove_expired_changes();
    any = history.has_changes();
  }
  changes_expired(expired);
  return any;
}

}  // namespace zorvane::dcps::subscription
