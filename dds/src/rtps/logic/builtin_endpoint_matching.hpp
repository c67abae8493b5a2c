#pragma once

#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "types/entity_id.hpp"

namespace zorvane::rtps::logic {

// The pairing of a local participant's builtin endpoints with those of a remote participant.

// Adds a reader proxy for the remote's builtin reader `reader_id` to `writer` unless it has
// one: the remote's metatraffic locators, the reliable default subscription, starting after
// the writer's last change. True when it was added.
bool match_remote_builtin_reader(entities::writer::StatefulWriter& writer,
                                 const builtin::data::SpdpDiscoveredParticipantData& remote,
                                 const types::EntityId& reader_id);
// Adds a writer proxy for the remote's builtin writer `writer_id` to `reader` unless it has
// one: the remote's metatraffic locators, the default publication. True when it was added.
bool match_remote_builtin_writer(entities::reader::StatefulReader& reader,
                                 const builtin::data::SpdpDiscoveredParticipantData& remote,
                                 const types::EntityId& writer_id);

// Pairs each local builtin endpoint with its remote counterpart when the remote's builtin
// endpoint set announces it (participant message, SEDP publications and subscriptions, type
// lookup requests and replies, in that order).
void match_remote_builtin_endpoints(const builtin::BuiltinEndpoints& local,
                                    const builtin::data::SpdpDiscoveredParticipantData& remote);

// Adds an SPDP reader proxy for each of the remote's metatraffic unicast locators of kind
// UDPv4, UDPv6, TCPv4 or TCPv6 that the local SPDP writer does not list yet, when the remote
// announces its participant detector (bit 0x2).
void add_spdp_reader_proxies(builtin::spdp::SPDPBuiltinParticipantWriter& writer,
                             const builtin::data::SpdpDiscoveredParticipantData& remote);

// Points every builtin proxy of the remote participant at the locators `remote` announces now:
// the SPDP writer's records of it are replaced, and the reader and writer proxies of the
// builtin pairs take the new metatraffic lists, keeping their sequence numbers and
// acknowledgements. No reliable proxy is added or removed.
void update_remote_builtin_locators(const builtin::BuiltinEndpoints& local,
                                    const builtin::data::SpdpDiscoveredParticipantData& remote);

}  // namespace zorvane::rtps::logic
