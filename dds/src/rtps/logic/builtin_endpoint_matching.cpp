/*
 * Pairs the local builtin endpoints with those a discovered participant announces in its endpoint
 * bits. A table maps each bit to a local pair and a direction, and the matching walks it, adding a
 * reader proxy to the local writer or a writer proxy to the local reader. SPDP is handled apart,
 * with one record per locator. When a participant's locators change, the SPDP records are rebuilt
 * while the reliable proxies are edited in place.
 */
#include "rtps/logic/builtin_endpoint_matching.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/writer/reader_locator.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"

namespace zorvane::rtps::logic {

namespace {

using builtin::BuiltinEndpoints;
using builtin::data::SpdpDiscoveredParticipantData;

// The remote participant's detector of participants: it wants SPDP announcements unicast.
constexpr std::uint32_t kParticipantDetectorBit = 0x00000002;

// One builtin pairing: the remote endpoint its bit announces, and which local side serves it.
struct BuiltinMatch {
  // Tested against the remote's `available_builtin_endpoints`; one bit stands for one direction,
  // so a full pairing takes two table rows.
  std::uint32_t bit;
  BuiltinEndpoints::Pair pair;
  // True: the remote endpoint is a reader and the local writer gets a reader proxy.
  bool remote_reader;
  // Joined with the remote's GUID prefix to make the full GUID of the proxy.
  types::EntityId remote_id;
};

// In the order they are paired.
constexpr std::array<BuiltinMatch, 10> kBuiltinMatches{{
    {0x00000800, BuiltinEndpoints::kParticipantMessages, true,
     builtin::kParticipantMessageReaderId},
    {0x00000400, BuiltinEndpoints::kParticipantMessages, false,
     builtin::kParticipantMessageWriterId},
    {0x00000008, BuiltinEndpoints::kSedpPublications, true, builtin::kSedpPublicationsReaderId},
    {0x00000004, BuiltinEndpoints::kSedpPublications, false, builtin::kSedpPublicationsWriterId},
    {0x00000020, BuiltinEndpoints::kSedpSubscriptions, true, builtin::kSedpSubscriptionsReaderId},
    {0x00000010, BuiltinEndpoints::kSedpSubscriptions, false, builtin::kSedpSubscriptionsWriterId},
    {0x00002000, BuiltinEndpoints::kTypeLookupRequests, true, builtin::kTypeLookupRequestReaderId},
    {0x00001000, BuiltinEndpoints::kTypeLookupRequests, false, builtin::kTypeLookupRequestWriterId},
    {0x00008000, BuiltinEndpoints::kTypeLookupReplies, true, builtin::kTypeLookupReplyReaderId},
    {0x00004000, BuiltinEndpoints::kTypeLookupReplies, false, builtin::kTypeLookupReplyWriterId},
}};

// SPDP announcements go unicast over IP and TCP only; shared memory carries no discovery.
bool takes_spdp_unicast(std::int32_t kind) {
  // An allow list: a locator of any other kind is skipped by the caller and gets no SPDP record.
  return kind == types::LOCATOR_KIND_UDPv4 || kind == types::LOCATOR_KIND_UDPv6 ||
         kind == types::LOCATOR_KIND_TCPv4 || kind == types::LOCATOR_KIND_TCPv6;
}

}  // namespace

// Matching again is harmless: a reader already matched keeps its proxy, with the acknowledgement
// state in it, and the result is false. The new proxy is also given the writer's last sequence
// number as it stands at this moment.
bool match_remote_builtin_reader(entities::writer::StatefulWriter& writer,
                                 const SpdpDiscoveredParticipantData& remote,
                                 const types::EntityId& reader_id) {
  const types::Guid reader{remote.guid.prefix, reader_id};
  if (writer.has_matched_reader(reader)) return false;
  return writer.matched_reader_add(entities::writer::ReaderProxy::for_builtin_reader(
      reader, remote.metatraffic_unicast_locator_list, remote.metatraffic_multicast_locator_list,
      writer.last_change_sequence_number()));
}

// The mirror of the reader case, with the same early return for a writer already matched. A
// builtin writer has no discovered topic data of its own here, so the proxy gets a
// default-constructed one.
bool match_remote_builtin_writer(entities::reader::StatefulReader& reader,
                                 const SpdpDiscoveredParticipantData& remote,
                                 const types::EntityId& writer_id) {
  const types::Guid writer{remote.guid.prefix, writer_id};
  if (reader.has_matched_writer(writer)) return false;
  return reader.matched_writer_add(entities::reader::WriterProxy(
      writer, remote.metatraffic_unicast_locator_list, remote.metatraffic_multicast_locator_list,
      zorvane::builtin::topic::PublicationBuiltinTopicData{}, nullptr));
}

void match_remote_builtin_endpoints(const BuiltinEndpoints& local,
                                    const SpdpDiscoveredParticipantData& remote) {
  for (const BuiltinMatch& match : kBuiltinMatches) {
    // A remote announcing 0x0000000C, for example, passes for 0x00000008 and 0x00000004 only: the
    // local publications writer gets a reader proxy and the local publications reader a writer
    // proxy.
    if ((remote.available_builtin_endpoints & match.bit) == 0) continue;
    // Its writer or reader is dereferenced below without a check, so `local` must be fully set up
    // before the first match.
    const builtin::BuiltinPair& pair = local.pair(match.pair);
    if (match.remote_reader) {
      match_remote_builtin_reader(*pair.writer, remote, match.remote_id);
    } else {
      match_remote_builtin_writer(*pair.reader, remote, match.remote_id);
    }
  }
}

void add_spdp_reader_proxies(builtin::spdp::SPDPBuiltinParticipantWriter& writer,
                             const SpdpDiscoveredParticipantData& remote) {
  // Without the detector bit the remote gets no unicast records, whatever locators it lists.
  if ((remote.available_builtin_endpoints & kParticipantDetectorBit) == 0) return;
  for (const types::Locator& locator : remote.metatraffic_unicast_locator_list) {
    if (!takes_spdp_unicast(locator.kind)) continue;
    // Fetched anew for each locator, so that a record added in an earlier round counts and a
    // locator repeated in the remote's list is added once.
    const auto proxies = writer.reader_proxies();
    // Only the locator is compared, not the GUID: a record made for another participant at the
    // same locator counts as listed too.
    const bool listed = std::ranges::any_of(
        proxies, [&](const entities::writer::ReaderLocator& p) { return p.locator == locator; });
    if (listed) continue;
    entities::writer::ReaderLocator proxy;
    proxy.locator = locator;
    proxy.subscription_data = zorvane::builtin::topic::SubscriptionBuiltinTopicData{};
    proxy.remote_reader_guid = types::Guid{remote.guid.prefix, builtin::data::kSpdpReaderId};
    writer.add_reader_proxy(std::move(proxy));
  }
}

void update_remote_builtin_locators(const BuiltinEndpoints& local,
                                    const SpdpDiscoveredParticipantData& remote) {
  const types::GuidPrefix& prefix = remote.guid.prefix;
  // The SPDP records are one per locator and keep no protocol state: they are made anew.
  local.spdp_writer()->remove_reader_proxies(prefix);
  // Comes after the removal because adding only appends: records for locators the participant has
  // dropped would otherwise stay. If its detector bit is gone as well, it ends with no records.
  add_spdp_reader_proxies(*local.spdp_writer(), remote);
  // The reliable proxies keep their sequence numbers and acknowledgements; only where to send
  // changes.
  for (const builtin::BuiltinPair& pair : local.pairs()) {
    // Goes over every local pair without looking at the endpoint bits: where nothing of this
    // participant is matched, nothing changes, and no proxy is created here.
    pair.writer->with_matched_readers([&](std::vector<entities::writer::ReaderProxy>& proxies) {
      for (auto& proxy : proxies) {
        // The list holds the readers of all matched participants, so the others must be passed
        // over.
        if (proxy.remote_reader_guid.prefix != prefix) continue;
        proxy.unicast_locator_list = remote.metatraffic_unicast_locator_list;
        proxy.multicast_locator_list = remote.metatraffic_multicast_locator_list;
      }
    });
    // The reader side selects by prefix itself, so the callback needs no such test.
    pair.reader->with_matched_writers_of(prefix, [&](entities::reader::WriterProxy& proxy) {
      proxy.set_locators(remote.metatraffic_unicast_locator_list,
                         remote.metatraffic_multicast_locator_list);
    });
  }
}

}  // namespace zorvane::rtps::logic
