/*
 * Builds the RTPS writer or reader behind a DCPS endpoint, stores it in the participant, announces
 * it over SEDP and matches it with its topic. Both creation functions go through start_endpoint,
 * which checks the entity kind before anything is built or stored, and then pick a stateful or
 * stateless class by reliability. The order after that matters: the announcement is put in place,
 * the topic data and the endpoint are stored, the announcement is pushed, and matching comes last.
 * The caller's `data` is changed in place, so it comes back holding the locators that were
 * announced.
 */
#include <optional>
#include <utility>

#include "common/fragment_size.hpp"
#include "rtps/dcps_bridge/endpoint_announcement_internal.hpp"
#include "rtps/dcps_bridge/endpoints.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using entities::endpoint::ReliabilityKind;
using entities::participant::RtpsParticipant;
using ReliabilityPolicyKind = infrastructure::qos::ReliabilityQosPolicyKind;

// A best-effort writer pushes its changes and heartbeats every 2 s.
constexpr types::RtpsDuration kStatelessHeartbeatPeriod{2, 0};

// The caller passes the two kind bytes it accepts, so a reader's GUID given to the writer path, or
// the reverse, matches neither and ends in the error.
RtpsResult<types::TopicKind> topic_kind_of(const types::Guid& endpoint, std::uint8_t with_key,
                                           std::uint8_t without_key) {
  const std::uint8_t kind = endpoint.entity_id.entity_kind.value;
  if (kind == with_key) return types::TopicKind::WithKey;
  if (kind == without_key) return types::TopicKind::NoKey;
  return rtps_fail(RtpsErrorCode::InvalidEntityKind, "Invalid entity kind");
}

// Only Reliable maps to Reliable; whatever else the policy holds counts as best effort and so
// leads to the stateless classes.
ReliabilityKind reliability_of(ReliabilityPolicyKind kind) {
  return kind == ReliabilityPolicyKind::Reliable ? ReliabilityKind::Reliable
                                                 : ReliabilityKind::BestEffort;
}

// Entries already in `to` keep their places at the front. Duplicates are not looked for, so a
// locator present in both lists appears twice afterwards.
template <class Locators>
void append(Locators& to, const Locators& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// What a writer and a reader both start from: the topic kind their entity kind gives, their
// reliability and the participant's default locators, the unicast ones already appended to the
// announcement.
struct EndpointStart {
  types::TopicKind topic_kind;
  ReliabilityKind reliability;
  DefaultLocators defaults;
};

// The kind check runs first, so on failure `data` is left as the caller gave it. On success the
// unicast defaults exist twice: appended to the announcement and still whole in the returned
// start, from which the creation functions move them into the endpoint's attributes.
RtpsResult<EndpointStart> start_endpoint(const RtpsParticipant& participant,
                                         zorvane::builtin::topic::EndpointBuiltinTopicData& data,
                                         ReliabilityPolicyKind reliability, std::uint8_t with_key,
                                         std::uint8_t without_key) {
  auto topic_kind = topic_kind_of(data.endpoint_guid, with_key, without_key);
  if (!topic_kind) return tl::unexpected(std::move(topic_kind.error()));
  EndpointStart start{*topic_kind, reliability_of(reliability),
                      participant_default_locators(participant)};
  append(data.unicast_locator_list, start.defaults.unicast);
  return start;
}

}  // namespace

// `data` refers to the participant's own state, but the lists are returned by value, so callers
// may move out of the result without emptying the participant's defaults.
DefaultLocators participant_default_locators(const RtpsParticipant& participant) {
  const auto& data = participant.participant_data();
  return {data.default_unicast_locator_list, data.default_multicast_locator_list};
}

RtpsResult<std::shared_ptr<entities::writer::RtpsWriter>> create_rtps_writer(
    const std::shared_ptr<RtpsParticipant>& participant,
    const std::shared_ptr<logic::SedpLogic>& sedp,
    zorvane::builtin::topic::PublicationBuiltinTopicData& data,
    std::shared_ptr<const entities::endpoint::StatusCallback> status_listener) {
  const types::Guid guid = data.endpoint_guid;
  // The default multicast locators are the writer's, not part of its announcement.
  auto start = start_endpoint(*participant, data, data.reliability.kind,
                              entities::participant::kWriterWithKeyKind,
                              entities::participant::kWriterNoKeyKind);
  if (!start) return tl::unexpected(std::move(start.error()));
  const ReliabilityKind reliability = start->reliability;
  // The attributes get only the participant's defaults as locators, while `data` holds the
  // endpoint's own entries followed by the unicast defaults. With one unicast locator in `data`
  // and two defaults, the announcement lists three and the attributes two. `data` is read here
  // after that append, so publication_data includes the defaults as well.
  entities::writer::WriterAttributes attributes{
      .guid = guid,
      .unicast_locator_list = std::move(start->defaults.unicast),
      .multicast_locator_list = std::move(start->defaults.multicast),
      .reliability_level = reliability,
      .topic_kind = start->topic_kind,
      .fragment_size =
          static_cast<std::int32_t>(common::writer_fragment_size(data.data_frag.max_size)),
      .status_listener = std::move(status_listener),
      .publication_data = data,
      .owner = participant->services(),
  };
  std::shared_ptr<entities::writer::RtpsWriter> writer;
  // Only the best-effort class is given a heartbeat period here; the reliable one is built from
  // its attributes alone.
  if (reliability == ReliabilityKind::Reliable) {
    writer = std::make_shared<entities::writer::StatefulWriter>(std::move(attributes));
  } else {
    writer = std::make_shared<entities::writer::StatelessWriter>(std::move(attributes), true,
                                                                 kStatelessHeartbeatPeriod);
  }

  // The parameter list is made only now, after start_endpoint has extended `data`, so remote
  // participants learn the default unicast locators too. The change returned here is the one
  // pushed below, which keeps the history and what is sent the same.
  auto announcement = replace_announcement(*participant, AnnouncementService::Publications, guid,
                                           data.to_parameter_list());
  // The topic entry and the writer are stored before the push, so a remote participant that reacts
  // to the announcement at once finds both in place.
  participant->insert_publication(data.topic_name, guid, data);
  (void)participant->register_local_writer(data.topic_name, writer);
  push_announcement(*participant, sedp.get(), AnnouncementService::Publications, announcement);
  match_with_topic(*participant, sedp.get(), writer, data.topic_name);
  return writer;
}

RtpsResult<std::shared_ptr<entities::reader::RtpsReader>> create_rtps_reader(
    const std::shared_ptr<RtpsParticipant>& participant,
    const std::shared_ptr<logic::SedpLogic>& sedp,
    zorvane::builtin::topic::SubscriptionBuiltinTopicData& data,
    const infrastructure::qos::DataReaderQos& qos,
    std::shared_ptr<const entities::endpoint::ReaderEvents> events,
    std::shared_ptr<const entities::endpoint::StatusCallback> status_listener,
    std::weak_ptr<entities::history::DataReaderHistoryCell> history,
    std::optional<zorvane::builtin::parameter_list::ContentFilterProperty> content_filter) {
  const types::Guid guid = data.endpoint_guid;
  auto start = start_endpoint(*participant, data, data.reliability.kind,
                              entities::participant::kReaderWithKeyKind,
                              entities::participant::kReaderNoKeyKind);
  if (!start) return tl::unexpected(std::move(start.error()));
  // Unlike a writer, a reader also announces the multicast defaults. This has to happen before the
  // attributes are built, because the move there takes the list out of `start`.
  append(data.multicast_locator_list, start->defaults.multicast);
  const ReliabilityKind reliability = start->reliability;
  entities::reader::ReaderAttributes attributes{
      .guid = guid,
      .topic_kind = start->topic_kind,
      .reliability_level = reliability,
      .unicast_locator_list = std::move(start->defaults.unicast),
      .multicast_locator_list = std::move(start->defaults.multicast),
      .expects_inline_qos = false,
      .events = std::move(events),
      .status_listener = std::move(status_listener),
      .qos = qos,
  };
  std::shared_ptr<entities::reader::RtpsReader> reader;
  if (reliability == ReliabilityKind::Reliable) {
    reader = std::make_shared<entities::reader::StatefulReader>(std::move(attributes));
  } else {
    reader = std::make_shared<entities::reader::StatelessReader>(std::move(attributes));
  }
  // The default argument is an empty weak_ptr, which counts as expired, so the call is skipped
  // both when no history was given and when the given one is already destroyed.
  if (!history.expired()) (void)reader->set_datareader_cache(std::move(history));

  // The filter travels only in the announcement; the subscriptions entry stored below is the plain
  // `data` without it.
  const builtin::data::DiscoveredReaderData announced{data, std::move(content_filter)};
  auto announcement = replace_announcement(*participant, AnnouncementService::Subscriptions, guid,
                                           announced.to_parameter_list());
  participant->insert_subscription(data.topic_name, guid, data);
  // As on the writer path, the reader is stored before its announcement goes out and before
  // matching starts.
  participant->add_local_reader(data.topic_name, reader);
  push_announcement(*participant, sedp.get(), AnnouncementService::Subscriptions, announcement);
  match_with_topic(*participant, sedp.get(), reader, data.topic_name);
  return reader;
}

}  // namespace zorvane::rtps::dcps_bridge
