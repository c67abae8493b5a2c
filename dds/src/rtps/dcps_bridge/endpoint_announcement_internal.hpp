#pragma once

#include <memory>
#include <string_view>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "rtps/dcps_bridge/endpoints.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::dcps_bridge {

// Which of the two SEDP announcement services carries an endpoint's announcement.
enum class AnnouncementService { Publications, Subscriptions };

// Puts `payload` (none: empty) into the history of the service's SEDP writer as the announcement of
// `endpoint` (kind alive, instance handle = the endpoint's GUID, stamped now), after taking the
// endpoint's previous announcements out; the history's add also sends it to the matched SEDP
// readers. Answers the new change. The history lock is released while the change is made.
entities::history::SharedCacheChange replace_announcement(
    entities::participant::RtpsParticipant& participant, AnnouncementService service,
    const types::Guid& endpoint, const zorvane::builtin::parameter_list::SharedBytes& payload);

// With a SEDP logic: the announcement straight to the service's reader of every remote
// participant known now, and its resend to each every 2 s. Failures are dropped.
void push_announcement(entities::participant::RtpsParticipant& participant, logic::SedpLogic* sedp,
                       AnnouncementService service,
                       const entities::history::SharedCacheChange& announcement);

// With a SEDP logic: matches the local endpoint with a copy of every announcement of the
// opposite kind on `topic_name` (local ones included). A writer's match errors are logged, a
// reader's dropped.
void match_with_topic(const entities::participant::RtpsParticipant& participant,
                      logic::SedpLogic* sedp,
                      const std::shared_ptr<entities::writer::RtpsWriter>& writer,
                      std::string_view topic_name);
void match_with_topic(const entities::participant::RtpsParticipant& participant,
                      logic::SedpLogic* sedp,
                      const std::shared_ptr<entities::reader::RtpsReader>& reader,
                      std::string_view topic_name);

}  // namespace zorvane::rtps::dcps_bridge
