#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/rtps_error.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::reader {
class RtpsReader;
}
namespace zorvane::rtps::entities::writer {
class RtpsWriter;
}
namespace zorvane::rtps::logic {
class SedpLogic;
}

namespace zorvane::rtps::dcps_bridge {

// The default locators a participant's user endpoints are reached at, as its SPDP data holds
// them.
struct DefaultLocators {
  std::vector<types::Locator> unicast;
  std::vector<types::Locator> multicast;
};

// Owned copies of the participant's default unicast and multicast locator lists.
DefaultLocators participant_default_locators(
    const entities::participant::RtpsParticipant& participant);

// The RTPS endpoints of DCPS data writers and readers on `participant`, and their SEDP
// announcements. `sedp` is the participant's SEDP logic as the bridge holds it; while it is
// null nothing is sent to remote participants directly, no resend is scheduled and nothing is
// matched (the history still gets the announcement). Run on the application thread that
// enables the entity or changes its QoS; at most one lock is held at a time and none while
// sending or matching.
//
// Every announcement is a change of the SEDP publications (or subscriptions) writer whose
// instance handle is the endpoint's GUID, so that writer's history holds exactly one
// announcement per endpoint: the latest.

// A new writer for the announcement `data` (its GUID's entity kind 0x02 or 0x03, else
// InvalidEntityKind (200) "Invalid entity kind" and nothing is made): stateful when reliable,
// stateless otherwise, with the participant's default unicast locators appended to `data`'s
// unicast list. Stored, registered for liveliness, announced (history, then each known remote
// participant, with a resend of 2 s each) and matched with every subscription of its topic;
// failures after the writer exists are dropped, match errors logged "Failed to handle pending
// endpoint: <error>".
RtpsResult<std::shared_ptr<entities::writer::RtpsWriter>> create_rtps_writer(
    const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
    const std::shared_ptr<logic::SedpLogic>& sedp,
    zorvane::builtin::topic::PublicationBuiltinTopicData& data,
    std::shared_ptr<const entities::endpoint::StatusCallback> status_listener);

// The same for a reader (entity kind 0x07 or 0x04): both default locator lists are appended to
// `data`'s, the reader is built with `qos` (its history and resource limits are not part of
// the announcement), its events and its status listener, given `history` (when set) as its data
// reader's history before anything can reach it, stored (not registered for liveliness), announced
// by the subscriptions writer (with `content_filter`, the filter of a reader of a content-filtered
// topic, when there is one) and matched with every publication of its topic; match errors are
// dropped.
RtpsResult<std::shared_ptr<entities::reader::RtpsReader>> create_rtps_reader(
    const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
    const std::shared_ptr<logic::SedpLogic>& sedp,
    zorvane::builtin::topic::SubscriptionBuiltinTopicData& data,
    const infrastructure::qos::DataReaderQos& qos,
    std::shared_ptr<const entities::endpoint::ReaderEvents> events,
    std::shared_ptr<const entities::endpoint::StatusCallback> status_listener,
    std::weak_ptr<entities::history::DataReaderHistoryCell> history = {},
    std::optional<zorvane::builtin::parameter_list::ContentFilterProperty> content_filter =
        std::nullopt);

// Re-announces a local writer whose QoS changed: its previous announcements leave the history,
// `data` becomes the writer's publication data and its entry in the publications table, the new
// announcement is added and sent as on creation, and the writer is matched again with every
// subscription of its topic. Fails only when the writer's publication data cannot be replaced.
RtpsResult<void> announce_rtps_writer(
    const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
    const std::shared_ptr<logic::SedpLogic>& sedp,
    const std::shared_ptr<entities::writer::RtpsWriter>& writer,
    zorvane::builtin::topic::PublicationBuiltinTopicData data);

// The same for a local reader, its filter property announced with it; match errors are
// dropped.
RtpsResult<void> announce_rtps_reader(
    const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
    const std::shared_ptr<logic::SedpLogic>& sedp,
    const std::shared_ptr<entities::reader::RtpsReader>& reader,
    builtin::data::DiscoveredReaderData data);

// The participant's farewell for its local endpoints: for each stored reader, then each stored
// writer, a dispose (kind NotAliveDisposedUnregistered, instance handle = the endpoint's GUID,
// stamped now) made by the SEDP subscriptions (publications) writer and sent with the
// participant's SEDP logic to the matched remote SEDP readers. The disposes are not stored:
// the history goes with the participant. The first send error ends the walk and is answered;
// without a SEDP logic nothing is sent.
RtpsResult<void> send_endpoint_disposes(entities::participant::RtpsParticipant& participant);

}  // namespace zorvane::rtps::dcps_bridge
