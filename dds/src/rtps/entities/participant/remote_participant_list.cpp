/*
 * Keeps the discovered records in one vector behind one lock and finds them by a linear scan over
 * the prefix. Lookups hand out copies made while the lock is held, so callers never hold a
 * reference into the vector. The limit comes from the environment and applies to new prefixes
 * alone.
 */
#include "rtps/entities/participant/remote_participant_list.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/env.hpp"
#include "common/log.hpp"
#include "rtps/entities/participant/remote_participant_directory.hpp"

namespace zorvane::rtps::entities::participant {

using builtin::data::SpdpDiscoveredParticipantData;

std::size_t max_remote_participants() {
  auto setting = common::env_max_remote_participants();
  // A setting of 1 is kept, while 0 or no setting gives 1024, so the limit can't shut out all
  // remote participants.
  if (setting && *setting >= 1) return *setting;
  return kDefaultMaxRemoteParticipants;
}

namespace {

constexpr std::string_view kDirectoryLogTarget = "zorvane::rtps::entities::participant";

// The iterator is good only while the caller holds the lock and the vector is unchanged; end()
// means the prefix is unknown.
auto find_prefix(std::vector<SpdpDiscoveredParticipantData>& records,
                 const types::GuidPrefix& prefix) {
  return std::find_if(records.begin(), records.end(), [&](const SpdpDiscoveredParticipantData& r) {
    return r.guid_prefix == prefix;
  });
}

}  // namespace

RemoteParticipantList::Insertion RemoteParticipantList::insert(SpdpDiscoveredParticipantData data) {
  auto records = records_.lock();
  // Looked up before the limit is tested, so a full list still takes refreshed records: with a
  // capacity of 2 holding A and B, a new A replaces the old one and C is refused.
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
  // The copy is complete before the guard goes out of scope and unlocks.
  return *found;
}

std::optional<std::uint32_t> RemoteParticipantList::receive_buffer_size(
    const types::GuidPrefix& prefix) const {
  auto records = records_.lock();
  auto found = find_prefix(*records, prefix);
  if (found == records->end()) return std::nullopt;
  // Copies a single field under the lock, where find would copy the whole record with its locator
  // lists.
  return found->receive_buffer_size;
}

std::optional<SpdpDiscoveredParticipantData> RemoteParticipantList::take(
    const types::GuidPrefix& prefix) {
  auto records = records_.lock();
  auto found = find_prefix(*records, prefix);
  if (found == records->end()) return std::nullopt;
  // Moved out before the erase, which destroys the element and invalidates the iterator. Erasing B
  // from A, B, C leaves A, C in order; if B is discovered again, it goes to the end.
  std::optional<SpdpDiscoveredParticipantData> removed = std::move(*found);
  records->erase(found);
  records.unlock();
  return removed;
}

std::vector<SpdpDiscoveredParticipantData> RemoteParticipantList::snapshot() const {
  // The temporary guard lives until the end of the full expression, so the whole vector is copied
  // under the lock.
  return *records_.lock();
}

std::size_t RemoteParticipantList::size() const { return records_.lock()->size(); }

// The directory's insertion is the list's, with a warning when the cap refuses a new prefix.
RemoteParticipantDirectory::Insertion RemoteParticipantDirectory::insert(
    builtin::data::SpdpDiscoveredParticipantData data) {
  const types::GuidPrefix prefix = data.guid_prefix;
  const auto insertion = records_.insert(std::move(data));
  // Added and Replaced pass without a log line.
  if (insertion == Insertion::Refused) {
    ZORVANE_LOG_WARN(kDirectoryLogTarget,
                     "Remote participant {} ignored: {} remote participants are known already",
                     types::debug_string(prefix), records_.capacity());
  }
  return insertion;
}

}  // namespace zorvane::rtps::entities::participant
