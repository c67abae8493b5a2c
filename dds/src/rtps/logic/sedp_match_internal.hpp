#pragma once

// What the SEDP matcher does to the records of one local endpoint, for the matcher's files.

#include <string_view>
#include <variant>

#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::entities::reader {
class StatelessReader;
}
namespace zorvane::rtps::entities::writer {
class StatelessWriter;
}

namespace zorvane::rtps::logic::sedp_match {

inline constexpr std::string_view kSedpLogTarget = "zorvane::rtps::logic::sedp_logic";

// The local side of a pair, by its concrete kind; never null.
using LocalEndpoint =
    std::variant<entities::writer::StatefulWriter*, entities::writer::StatelessWriter*,
                 entities::reader::StatefulReader*, entities::reader::StatelessReader*>;

// A remote endpoint is a user endpoint when its entity kind is below 0x10.
inline bool is_user_endpoint(const types::Guid& guid) {
  return guid.entity_id.entity_kind.value < 0x10;
}

// A new compatible pair: the local endpoint's record of `remote` (the opposite kind of
// `local`) and what starts the protocol for it: liveliness registration, the matched status,
// the preemptive ACKNACK of a reliable reader and the heartbeat of a reliable writer. Nothing
// when the record is there already.
void add_matched_record(SedpLogic& sedp, entities::participant::RtpsParticipant& participant,
                        const LocalEndpoint& local,
                        const SedpLogic::DiscoveredEndpointData& remote);
// A known pair still compatible: its record keeps `remote`, the latest announcement, in place
// of the one stored; nothing else changes.
void replace_stored_announcement(const LocalEndpoint& local,
                                 const SedpLogic::DiscoveredEndpointData& remote);
// A known pair that became incompatible: the record of `remote` goes and the matched status
// drops by one; a remote user writer is no longer monitored for liveliness.
void remove_matched_record(entities::participant::RtpsParticipant& participant,
                           const LocalEndpoint& local, const types::Guid& remote);

}  // namespace zorvane::rtps::logic::sedp_match
