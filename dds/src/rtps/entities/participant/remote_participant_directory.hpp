#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/participant/remote_participant_list.hpp"
#include "rtps/entities/participant/remote_participant_states.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {

// What a participant knows of the remote participants it discovered: their SPDP records (at
// most ZORVANE_MAX_REMOTE_PARTICIPANTS, read at construction) and the protocol logic's state
// entry of each. Safe to use from any thread: the records and the states each have their own
// lock, every operation takes one of them alone, and copies or shared entries are handed out.
class RemoteParticipantDirectory {
 public:
  using Insertion = RemoteParticipantList::Insertion;
  using State = RemoteParticipantStates::Entry;

  RemoteParticipantDirectory() : records_(max_remote_participants()) {}

  // Stores the record, replacing the one of the same prefix; a new prefix beyond the cap is
  // dropped with a warning.
  Insertion insert(builtin::data::SpdpDiscoveredParticipantData data);
  // A copy of the record of `prefix`, if known.
  std::optional<builtin::data::SpdpDiscoveredParticipantData> find(
      const types::GuidPrefix& prefix) const {
    return records_.find(prefix);
  }
  // The receive buffer size announced by `prefix`; none when unknown or not announced.
  std::optional<std::uint32_t> receive_buffer_size(const types::GuidPrefix& prefix) const {
    return records_.receive_buffer_size(prefix);
  }
  // Removes the record of `prefix` and hands it back; none when it was not known. The state
  // entry stays until `remove_state`.
  std::optional<builtin::data::SpdpDiscoveredParticipantData> remove(
      const types::GuidPrefix& prefix) {
    return records_.take(prefix);
  }
  // Copies of every record, in the order they were first seen.
  std::vector<builtin::data::SpdpDiscoveredParticipantData> snapshot() const {
    return records_.snapshot();
  }
  std::size_t size() const { return records_.size(); }
  std::size_t capacity() const { return records_.capacity(); }

  // The protocol logic's entry of `prefix`: stored or replaced, looked up (null when none),
  // dropped (none is no error). Replaced and dropped entries are released after the lock.
  void set_state(const types::GuidPrefix& prefix, State state) {
    states_.insert(prefix, std::move(state));
  }
  State state(const types::GuidPrefix& prefix) const { return states_.find(prefix); }
  void remove_state(const types::GuidPrefix& prefix) { states_.remove(prefix); }

 private:
  RemoteParticipantList records_;
  RemoteParticipantStates states_;
};

}  // namespace zorvane::rtps::entities::participant
