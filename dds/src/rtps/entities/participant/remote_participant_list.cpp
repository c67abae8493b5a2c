#include "rtps/entities/participant/remote_participant_list.hpp"

#include <algorithm>
#include <utility>

#include "common/env.hpp"

namespace zorvane::rtps::entities::participant {

using builtin::data::SpdpDiscoveredParticipantData;

std::size_t max_remote_participants() {
  auto setting = common::env_max_remote_participants();
  if (setting && *setting >= 1) return *setting;
  return kDefaultMaxRemoteParticipants;
}

namespace {

auto find_prefix(std::vector<SpdpDiscoveredParticipantData>& records,
                 const types::GuidPrefix& prefix) {
  return std::find_if(records.begin(), records.end(), [&](const SpdpDiscoveredParticipantData& r) {
    return r.guid_prefix == prefix;
  });
}

}  // namespace

RemoteParticipantList::Insertion RemoteParticipantList::insert(SpdpDiscoveredParticipantData data) {
  auto records = records_.lock();
  if (auto found = find_prefix(*records, data.guid_prefix); found != records->end()) {
    // The replaced record is released after the lock.
    std::swap(*found, data);
    records.unlock();
    return Insertion::Replaced;
  }
  if (records->size() >= capacity_) return Insertion::Refused;
  records->push_back(std::move(data));
  return Insertion::Added;
}

std::optional<SpdpDiscoveredParticipantData> RemoteParticipantList::find(
    const types::GuidPrefix& prefix) const {
  auto records = records_.lock();
  auto found = find_prefix(*records, prefix);
  if (found == records->end()) return std::nullopt;
  return *found;
}

std::optional<std::uint32_t> RemoteParticipantList::receive_buffer_size(
    const types::GuidPrefix& prefix) const {
  auto records = records_.lock();
  auto found = find_prefix(*records, prefix);
  if (found == records->end()) return std::nullopt;
  return found->receive_buffer_size;
}

std::optional<SpdpDiscoveredParticipantData> RemoteParticipantList::take(
    const types::GuidPrefix& prefix) {
  auto records = records_.lock();
  auto found = find_prefix(*records, prefix);
  if (found == records->end()) return std::nullopt;
  std::optional<SpdpDiscoveredParticipantData> removed = std::move(*found);
  records->erase(found);
  records.unlock();
  return removed;
}

std::vector<SpdpDiscoveredParticipantData> RemoteParticipantList::snapshot() const {
  return *records_.lock();
}

std::size_t RemoteParticipantList::size() const { return records_.lock()->size(); }

}  // namespace zorvane::rtps::entities::participant
