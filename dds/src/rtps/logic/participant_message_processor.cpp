/*
 * Turns a participant's SPDP announcement into local state. An announcement is checked, its
 * locators are adapted to this host and bounded, and the lease is renewed; then a known remote is
 * updated, while a new one is stored, paired with the builtin endpoints and answered. The
 * participant's directory keeps the adapted data, and the SPDP tracker keeps what was learned of
 * each prefix. Expiry takes the remote out of both the participant and the SPDP logic.
 */
#include "rtps/logic/participant_message_processor.hpp"

#include <string_view>
#include <utility>
#include <variant>

#include "common/env.hpp"
#include "common/log.hpp"
#include "rtps/builtin/data/local_addresses.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/builtin_endpoint_matching.hpp"
#include "rtps/logic/remote_locator_bounds.hpp"
#include "rtps/logic/spdp_logic.hpp"

namespace zorvane::rtps::logic {

namespace {

using builtin::data::SpdpDiscoveredParticipantData;
using entities::participant::RemoteParticipantDirectory;

constexpr std::string_view kProcessorTarget =
    "zorvane::rtps::logic::message_processor::participant_message_processor";

constexpr common::Ipv6Address kIpv6LoopbackAddress{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

bool address_of_this_host(const common::SocketAddress& source) {
  if (const auto* v4 = std::get_if<common::SocketAddressV4>(&source)) {
    return v4->ip[0] == 127 ||
           builtin::data::local_addresses().contains(builtin::data::LocalAddress::ipv4(v4->ip));
  }
  const auto& v6 = std::get<common::SocketAddressV6>(source);
  return v6.ip == kIpv6LoopbackAddress ||
         builtin::data::local_addresses().contains(builtin::data::LocalAddress::ipv6(v6.ip));
}

// Only the unicast lists are rewritten; the multicast locators stay as announced.
void rewrite_to_loopback(SpdpDiscoveredParticipantData& data) {
  data.metatraffic_unicast_locator_list =
      builtin::data::apply_same_host_loopback(data.metatraffic_unicast_locator_list);
  data.default_unicast_locator_list =
      builtin::data::apply_same_host_loopback(data.default_unicast_locator_list);
}

// The default locators are left out on purpose of the comparison: a change in them is stored, but
// the builtin proxies use the metatraffic lists and need no update for it.
bool same_metatraffic_locators(const SpdpDiscoveredParticipantData& a,
                               const SpdpDiscoveredParticipantData& b) {
  return a.metatraffic_unicast_locator_list == b.metatraffic_unicast_locator_list &&
         a.metatraffic_multicast_locator_list == b.metatraffic_multicast_locator_list;
}

}  // namespace

// The first verdict is cached per prefix. Without a source address the answer is false but is not
// cached, so a later announcement that has one can still decide.
bool is_same_host(SpdpLogic& spdp, const types::GuidPrefix& remote,
                  const std::optional<common::SocketAddress>& source) {
  if (auto cached = spdp.tracker().same_host(remote)) return *cached;
  if (!source) return false;
  return spdp.tracker().cache_same_host(remote, address_of_this_host(*source));
}

// Announcements that are ignored (wrong entity id, foreign prefix, not admitted, other domain,
// beyond the cap) return success; an error means the local participant is gone or the reply
// failed.
RtpsResult<void> handle_discovered_participant_data(
    SpdpLogic& spdp, SpdpDiscoveredParticipantData data, const types::GuidPrefix& sender,
    const std::optional<common::SocketAddress>& source) {
  if (data.guid.entity_id != builtin::data::kParticipantEntityId) return {};
  // Only the participant itself speaks for its prefix.
  if (data.guid.prefix != sender) return {};
  auto participant = spdp.participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  auto& local = **participant;
  const types::GuidPrefix prefix = data.guid.prefix;
  if (!spdp.tracker().admit(prefix)) return {};

  // Done before the comparison with the stored record, which holds rewritten locators too.
  // Compared as announced, a repeat from this host could look like a change each time.
  if (is_same_host(spdp, prefix, source) &&
      !common::env_bool("ZORVANE_DISABLE_SAME_HOST_LOOPBACK").value_or(false)) {
    rewrite_to_loopback(data);
  }
  // Trimming runs on every announcement, also so that the comparison below sees bounded lists on
  // both sides; the tracker is asked only when something was dropped, which keeps the warning to
  // the first time.
  if (const std::size_t dropped = bound_remote_locators(data);
      dropped > 0 && spdp.tracker().first_locator_trim(prefix)) {
    ZORVANE_LOG_WARN(kProcessorTarget,
                     "Remote participant {} announced more than {} locators of one kind: {} "
                     "dropped, the first ones kept",
                     types::debug_string(prefix), kMaxRemoteLocatorsPerKind, dropped);
  }
  // Comes before the early returns below, so an unchanged repeat still keeps its sender alive. A
  // remote of another domain gets a lease as well, although it is not stored.
  spdp.renew_lease(data.guid, data.lease_duration);

  if (data.domain_id != local.domain_id()) return {};

  if (const auto known = local.remote_participant_proxy_data(prefix)) {
    if (*known == data) return {};
    // Judged before the insertion replaces the old record.
    const bool moved = !same_metatraffic_locators(*known, data);
    local.insert_remote_participant_proxy_data(data);
    // Builtin traffic that goes by proxy (SEDP data and HEARTBEATs, repairs) must follow a
    // remote that moved, as the traffic that goes by its record does.
    if (moved) update_remote_builtin_locators(local.builtin_endpoints(), data);
    return {};
  }

  // Stored before anything is paired, so that a remote beyond the cap is neither paired nor
  // answered.
  if (local.insert_remote_participant_proxy_data(data) ==
      RemoteParticipantDirectory::Insertion::Refused) {
    // The lease was already renewed above, so the logic has to drop the refused remote again.
    spdp.forget_participant(prefix);
    return {};
  }
  const builtin::BuiltinEndpoints& endpoints = local.builtin_endpoints();
  // Paired before the reply, so that the SEDP data sent in it finds its reader proxies.
  add_spdp_reader_proxies(*endpoints.spdp_writer(), data);
  match_remote_builtin_endpoints(endpoints, data);
  // `data` is moved only here, after its last use; the reply shares the record with the resend
  // command it schedules.
  return reply_to_new_participant(
      spdp, std::make_shared<const SpdpDiscoveredParticipantData>(std::move(data)));
}

// With the local participant gone, the removal is skipped but the SPDP logic still forgets the
// prefix. The result is true in either case.
bool remove_expired_participant(SpdpLogic& spdp, const types::Guid& expired) {
  if (auto participant = spdp.participant()) {
    (void)(*participant)->remove_remote_participant(expired.prefix);
  }
  // A remote of another domain was never stored, so the removal did not reach the logic.
  spdp.forget_participant(expired.prefix);
  return true;
}

}  // namespace zorvane::rtps::logic
