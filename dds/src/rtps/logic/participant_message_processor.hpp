#pragma once

#include <memory>
#include <optional>

#include "common/ip_address.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::rtps::logic {

class SpdpLogic;

// The reception of SPDP announcements (not farewells, which go to
// `SpdpLogic::handle_participant_termination`). Runs on the thread that received the message.

// One received announcement, in a message whose RTPS header names `sender`, from `source` (the
// datagram's source address; none off IP). Ignored without error when the participant GUID's
// entity id is not 00 00 01 c1, when its prefix is not `sender`, or when the SPDP logic's
// tracker has no room for a new remote. Otherwise: a remote on this host gets its metatraffic
// and default unicast locators rewritten to loopback (unless
// ZORVANE_DISABLE_SAME_HOST_LOOPBACK is true); each of its four locator lists is
// de-duplicated and cut to its first `kMaxRemoteLocatorsPerKind` (a warning the first time a
// remote's lists are cut); its lease is renewed with the announced duration, whatever its
// domain; an announcement of another domain ends there. A known remote whose data changed has
// its record replaced and, when its metatraffic locators changed, its builtin proxies pointed
// at the new ones (no proxy is added, and none loses its state). A new one is stored (beyond the
// participant's cap it is refused and forgotten: no pairing, no answer), given SPDP reader proxies
// for its IP and TCP metatraffic locators, paired with the builtin endpoints its set announces, and
// answered (`reply_to_new_participant`, whose result is answered). 302 "Participant already
// dropped" when the local participant is gone.
RtpsResult<void> handle_discovered_participant_data(
    SpdpLogic& spdp, builtin::data::SpdpDiscoveredParticipantData data,
    const types::GuidPrefix& sender, const std::optional<common::SocketAddress>& source);

// Whether remote participant `remote` runs on this host. With a source address: the answer
// cached for the prefix, else the one the address gives (127.x.x.x, ::1, or an address of the
// host's local address set), cached when the tracker admitted the prefix. Without one: the
// cached answer, false when none.
bool is_same_host(SpdpLogic& spdp, const types::GuidPrefix& remote,
                  const std::optional<common::SocketAddress>& source);

// Answers a new remote participant: posts to the participant's sending task SpdpResend (kind
// 3, the local announcement and the SPDP writer's period), SedpPublicationsResend (4) and
// SedpSubscriptionsResend (5) with the SEDP period (ZORVANE_SEDP_HEARTBEAT_MS when set, else
// the SPDP period), then WlpHeartbeat (1) to the remote; then sends it the SEDP writers'
// contents at once when the SEDP logic is set. Nothing is posted while the participant has no
// sending task. An announcement that cannot be built or written is logged and posted as none.
// 302 when the local participant is gone.
RtpsResult<void> reply_to_new_participant(
    SpdpLogic& spdp,
    const std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData>& remote);

// The lease-expiry callback of the SPDP logic's liveliness monitor: the remote participant of
// `expired` is removed (its error dropped) and forgotten. Always true, so the monitor drops
// the entry.
bool remove_expired_participant(SpdpLogic& spdp, const types::Guid& expired);

}  // namespace zorvane::rtps::logic
