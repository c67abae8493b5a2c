// Instance writers and ownership: writers leaving instances (unregistration, loss of
// liveliness), the owner giving up an instance after a missed deadline, and the reclaiming of
// instances nothing is left of.

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"

namespace zorvane::dcps::subscription {

DdsResult<bool> DataReaderHistory::writer_leaves(ReaderHistoryOwner& owner,
                                                 const InstanceHandle& handle,
                                                 InstanceRecord& record, const types::Guid& writer,
                                                 bool move_to_no_writers,
                                                 bool with_pending_notification) {
  // Only the writer that leaves an instance without writers moves it: a writer that never
  // wrote it says nothing about it.
  const bool left_alone = table_.edit(handle, record, [&](InstanceRecord& r) {
    return r.writers.erase(writer) && r.writers.empty();
  });
  if (!left_alone || !move_to_no_writers) return false;
  auto changed = owner.update_instance_state(
      handle, infrastructure::InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, nullptr);
  if (!changed) return tl::unexpected(std::move(changed.error()));
  record.alive = false;  // no figure depends on it
  if (with_pending_notification && *changed) {
    if (auto marked = owner.set_pending_notification(handle); !marked) {
      return tl::unexpected(std::move(marked.error()));
    }
  }
  return *changed;
}

DdsResult<bool> DataReaderHistory::remove_writer_from_instances(
    const types::Guid& writer, std::optional<InstanceHandle> instance, bool move_to_no_writers,
    bool with_pending_notification) {
  const auto owner = owner_.lock();
  if (instance) {
    InstanceRecord* record = table_.find(*instance);
    if (!record) return false;
    if (!owner) return infrastructure::fail_with("DataReader has been dropped");
    auto changed = writer_leaves(*owner, *instance, *record, writer, move_to_no_writers,
                                 with_pending_notification);
    // An instance whose change waits to be reported stays until it is.
    if (changed && !(with_pending_notification && *changed)) reclaim_if_idle(*instance);
    return changed;
  }
  std::vector<InstanceHandle> written;
  table_.each([&](const InstanceHandle& handle, const InstanceRecord& record) {
    if (record.writers.contains(writer)) written.push_back(handle);
  });
  if (written.empty()) return false;
  if (!owner) return infrastructure::fail_with("DataReader has been dropped");
  bool any = false;
  for (const auto& handle : written) {
    auto changed = writer_leaves(*owner, handle, *table_.find(handle), writer, move_to_no_writers,
                                 with_pending_notification);
    if (!changed) return changed;
    any = any || *changed;
    if (!(with_pending_notification && *changed)) reclaim_if_idle(handle);
  }
  return any;
}

DdsResult<void> DataReaderHistory::release_instance_owner(const InstanceHandle& handle) {
  if (!exclusive_) return {};
  InstanceRecord* record = table_.find(handle);
  if (!record) return {};
  const auto current = record->writers.owner();
  if (!current) return {};
  table_.edit(handle, *record, [&](InstanceRecord& r) { r.writers.erase(*current); });
  return {};
}

bool DataReaderHistory::release_idle_instance(const InstanceHandle& handle) {
  if (!table_.reclaimable(handle)) return false;
  reclaim_if_idle(handle);
  return true;
}

}  // namespace zorvane::dcps::subscription
