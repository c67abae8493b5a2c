/*
 * Keeps a reader's instance records and three aids beside them: an index from key bytes to
 * handles, the set of instances with a report waiting, and the record found last. The aids point
 * into or name the records, so erase must undo each of them before the record goes.
 */
#include "dcps/subscription/instance_info.hpp"

#include <algorithm>

namespace zorvane::dcps::subscription {

std::string_view InstanceInfoTable::as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A binary search, which relies on append having been called in increasing handle order.
const InstanceInfo* InstanceSnapshot::find(const types::InstanceHandle& handle) const {
  const Entry* found = std::lower_bound(
      begin(), end(), handle, [](const Entry& entry, const auto& h) { return entry.first < h; });
  return found != end() && found->first == handle ? &found->second : nullptr;
}

InstanceInfo* InstanceInfoTable::find_by_hash(const types::InstanceHandle& handle) {
  const auto found = infos_.find(handle);
  if (found == infos_.end()) return nullptr;
  last_.entry = &*found;
  return &found->second;
}

// The remembered pointer survives later insertions, since an unordered_map does not move its
// elements when it rehashes.
InstanceInfo& InstanceInfoTable::make_record(const types::InstanceHandle& handle) {
  last_.entry = &*infos_.try_emplace(handle).first;
  return last_.entry->second;
}

void InstanceInfoTable::set_key(const types::InstanceHandle& handle, InstanceInfo& info,
                                serialize::SharedBytes key) {
  if (!info.key.empty() || key.empty()) return;
  info.key = std::move(key);
  // The view stays valid while the record holds the bytes: they are never replaced.
  by_key_.emplace(as_text(info.key.view()), handle);
}

void InstanceInfoTable::erase(const types::InstanceHandle& handle) {
  const auto found = infos_.find(handle);
  if (found == infos_.end()) return;
  if (!found->second.key.empty()) {
    // Two instances may hold equal key bytes, so the entry to drop is the one that also names this
    // handle.
    auto [first, last] = by_key_.equal_range(as_text(found->second.key.view()));
    for (auto it = first; it != last; ++it) {
      if (it->second == handle) {
        by_key_.erase(it);
        break;
      }
    }
  }
  pending_.erase(handle);
  if (last_.entry == &*found) last_.entry = nullptr;
  infos_.erase(found);
}

// The flag in the record and the set must agree, so both are changed here.
void InstanceInfoTable::set_pending(const types::InstanceHandle& handle, InstanceInfo& info,
                                    bool pending) {
  info.pending_notification = pending;
  if (pending) {
    pending_.insert(handle);
  } else {
    pending_.erase(handle);
  }
}

// The pointer leads into the index, so it is good only until that entry is erased; callers copy
// the handle while they hold the lock.
const types::InstanceHandle* InstanceInfoTable::handle_of_key(
    std::span<const std::uint8_t> key) const {
  if (key.empty()) return nullptr;
  const auto found = by_key_.find(as_text(key));
  return found == by_key_.end() ? nullptr : &found->second;
}

}  // namespace zorvane::dcps::subscription
