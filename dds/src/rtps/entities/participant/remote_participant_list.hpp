#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {

// The number of remote participants a participant keeps when ZORVANE_MAX_REMOTE_PARTICIPANTS
// does not say otherwise.
inline constexpr std::size_t kDefaultMaxRemoteParticipants = 1024;

// ZORVANE_MAX_REMOTE_PARTICIPANTS when it is a number of at least 1, else the default. Read
// anew on every call.
std::size_t max_remote_participants();

// What a participant knows of the remote participants it discovered: one SPDP record per
// GUID prefix, in the order they were first seen, at most `capacity` of them, so that
// announcements under ever new prefixes cannot grow it without bound. Safe to use from any
// thread; its lock is always taken alone.
class RemoteParticipantList {
 public:
  explicit RemoteParticipantList(std::size_t capacity) : capacity_(capacity) {}

  // What became of an inserted record.
  enum class Insertion : std::uint8_t { Added, Replaced, Refused };
  // A record with a known prefix replaces the stored one in its place (a refreshed
  // announcement); a new prefix is appended while fewer than `capacity` are kept, else refused.
  Insertion insert(builtin::data::SpdpDiscoveredParticipantData data);
  // A deep copy of the record of `prefix`, if any.
  std::optional<builtin::data::SpdpDiscoveredParticipantData> find(
      const types::GuidPrefix& prefix) const;
  // The receive buffer size announced by `prefix`; none when unknown or not announced.
  std::optional<std::uint32_t> receive_buffer_size(const types::GuidPrefix& prefix) const;
  // Removes the record of `prefix`; true when there was one.
  bool remove(const types::GuidPrefix& prefix) { return take(prefix).has_value(); }
  // Removes the record of `prefix` and hands it back, if there was one.
  std::optional<builtin::data::SpdpDiscoveredParticipantData> take(const types::GuidPrefix& prefix);
  // Copies of every record, in order.
  std::vector<builtin::data::SpdpDiscoveredParticipantData> snapshot() const;
  std::size_t size() const;
  std::size_t capacity() const { return capacity_; }

 private:
  const std::size_t capacity_;
  mutable common::Mutexed<std::vector<builtin::data::SpdpDiscoveredParticipantData>> records_;
};

}  // namespace zorvane::rtps::entities::participant
