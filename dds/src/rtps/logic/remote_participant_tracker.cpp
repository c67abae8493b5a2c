/*
 * Keeps a bounded table of remote participants, one entry per GUID prefix. `admit` is the only way
 * in; the other setters change an entry that exists, so a prefix must be admitted before anything
 * is recorded for it. Every method here locks the table for its own duration and answers by value,
 * so no reference to an entry outlives the lock.
 */
#include "rtps/logic/remote_participant_tracker.hpp"

#include <utility>

namespace zorvane::rtps::logic {

bool RemoteParticipantTracker::admit(const types::GuidPrefix& prefix) {
  auto entries = entries_.lock();
  // Checked before the capacity, so a full table still admits a remote it already holds.
  if (entries->contains(prefix)) return true;
  if (entries->size() >= capacity_) return false;
  entries->emplace(prefix, Entry{});
  return true;
}

std::optional<bool> RemoteParticipantTracker::same_host(const types::GuidPrefix& prefix) const {
  auto entries = entries_.lock();
  const auto found = entries->find(prefix);
  if (found == entries->end()) return std::nullopt;
  return found->second.same_host;
}

bool RemoteParticipantTracker::cache_same_host(const types::GuidPrefix& prefix, bool same_host) {
  auto entries = entries_.lock();
  const auto found = entries->find(prefix);
  if (found == entries->end()) return same_host;
  // When two threads work out the answer at once, both leave with the one stored first.
  if (!found->second.same_host) found->second.same_host = same_host;
  return *found->second.same_host;
}

bool RemoteParticipantTracker::set_lease(const types::GuidPrefix& prefix,
                                         infrastructure::Duration lease) {
  auto entries = entries_.lock();
  const auto found = entries->find(prefix);
  if (found == entries->end()) return false;
  found->second.lease = lease;
  return true;
}

std::optional<infrastructure::Duration> RemoteParticipantTracker::lease(
    const types::GuidPrefix& prefix) const {
  auto found = field(prefix, &Entry::lease);
  // The outer optional is none for an unknown prefix, the inner one when no lease was set; both
  // come out as none.
  return found ? *found : std::nullopt;
}

void RemoteParticipantTracker::note_answer(const types::GuidPrefix& prefix) {
  auto entries = entries_.lock();
  const auto found = entries->find(prefix);
  if (found != entries->end()) found->second.answered = true;
}

std::optional<bool> RemoteParticipantTracker::answered(const types::GuidPrefix& prefix) const {
  return field(prefix, &Entry::answered);
}

bool RemoteParticipantTracker::first_locator_trim(const types::GuidPrefix& prefix) {
  auto entries = entries_.lock();
  const auto found = entries->find(prefix);
  if (found == entries->end()) return false;
  // The exchange yields the old flag, so the answer is true once, and again after `forget` and a
  // new `admit`.
  return !std::exchange(found->second.locators_trimmed, true);
}

void RemoteParticipantTracker::forget(const types::GuidPrefix& prefix) {
  entries_.lock()->erase(prefix);
}

std::size_t RemoteParticipantTracker::size() const { return entries_.lock()->size(); }

}  // namespace zorvane::rtps::logic
