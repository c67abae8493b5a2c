/*
 * Keeps a process-wide list of participants as weak pointers behind one shared mutex, so being
 * listed does not keep a participant alive. Adding and removing take the mutex exclusively, while
 * lookups share it. Expired entries stay until the next removal, and lookups pass over them.
 */
#include "rtps/dcps_bridge/live_participants.hpp"

#include <algorithm>
#include <shared_mutex>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using entities::participant::RtpsParticipant;

struct LiveList {
  std::shared_mutex mutex;
  std::vector<std::weak_ptr<RtpsParticipant>> participants;
};

// Never destroyed: bridges may still shut down while the process exits.
LiveList& live_list() {
  static LiveList* list = new LiveList;
  return *list;
}

}  // namespace

void LiveParticipants::add(const std::shared_ptr<RtpsParticipant>& participant) {
  LiveList& list = live_list();
  std::unique_lock lock(list.mutex);
  // Duplicates are not checked: a participant added twice has two entries, and one remove takes
  // out both.
  list.participants.push_back(participant);
}

void LiveParticipants::remove(const types::Guid& participant) {
  LiveList& list = live_list();
  std::unique_lock lock(list.mutex);
  std::erase_if(list.participants, [&](const std::weak_ptr<RtpsParticipant>& entry) {
    // The temporary shared_ptr keeps the participant alive while its GUID is compared.
    const auto live = entry.lock();
    return !live || live->guid() == participant;
  });
}

bool LiveParticipants::contains(const types::Guid& participant) {
  LiveList& list = live_list();
  std::shared_lock lock(list.mutex);
  return std::any_of(list.participants.begin(), list.participants.end(),
                     [&](const std::weak_ptr<RtpsParticipant>& entry) {
                       const auto live = entry.lock();
                       return live && live->guid() == participant;
                     });
}

}  // namespace zorvane::rtps::dcps_bridge
