/*
 * Passes a discovered record on to the bounded record list and logs a warning when the list
 * refuses it, handing the outcome back to the caller either way.
 */
#include "rtps/entities/participant/remote_participant_directory.hpp"

#include <string_view>
#include <utility>

#include "common/log.hpp"

namespace zorvane::rtps::entities::participant {

namespace {

constexpr std::string_view kDirectoryLogTarget = "zorvane::rtps::entities::participant";

}  // namespace

RemoteParticipantDirectory::Insertion RemoteParticipantDirectory::insert(
    builtin::data::SpdpDiscoveredParticipantData data) {
  // Copied first, because the record is moved into the list and the warning still needs its
  // prefix.
  const types::GuidPrefix prefix = data.guid_prefix;
  const auto insertion = records_.insert(std::move(data));
  if (insertion == Insertion::Refused) {
    ZORVANE_LOG_WARN(kDirectoryLogTarget,
                     "Remote participant {} ignored: {} remote participants are known already",
                     types::debug_string(prefix), records_.capacity());
  }
  return insertion;
}

}  // namespace zorvane::rtps::entities::participant
