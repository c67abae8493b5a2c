/*
 * Publishes a local endpoint's discovery data over SEDP and matches the endpoint with what the
 * participant already lists on its topic. An announcement first replaces the endpoint's earlier
 * one in the builtin writer's history, then the endpoint's data goes into the participant's table,
 * then the change is pushed to the known remotes, and matching comes last. Writers and readers
 * take the same path through the helpers, with the service choosing the builtin endpoints. Without
 * a SEDP logic the history and the table are still updated, while pushing and matching are
 * skipped.
 */
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/dcps_bridge/endpoint_announcement_internal.hpp"
#include "rtps/dcps_bridge/endpoints.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/builtin_data_sending.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using entities::participant::RtpsParticipant;

constexpr std::string_view kEndpointLogTarget = "zorvane::rtps::dcps_bridge::dcps_bridge";

// The participant's builtin endpoints must exist before this is called, since the chosen pair's
// writer is dereferenced directly. The reference stays usable only as long as those endpoints do.
entities::writer::StatefulWriter& announcing_writer(const RtpsParticipant& participant,
                                                    AnnouncementService service) {
  using builtin::BuiltinEndpoints;
  return *participant.builtin_endpoints()
              .pair(service == AnnouncementService::Publications
                        ? BuiltinEndpoints::kSedpPublications
                        : BuiltinEndpoints::kSedpSubscriptions)
              .writer;
}

}  // namespace

entities::history::SharedCacheChange replace_announcement(
    RtpsParticipant& participant, AnnouncementService service, const types::Guid& endpoint,
    const zorvane::builtin::parameter_list::SharedBytes& payload) {
  entities::writer::StatefulWriter& sedp_writer = announcing_writer(participant, service);
  // The handle made from the endpoint's GUID is the key that ties its successive announcements
  // together; the search below and the new change both use it.
  const types::InstanceHandle handle = types::InstanceHandle::from_guid(endpoint);
  {
    // This lock ends with the block, because the add further down takes the same lock again.
    // Between the two, the history holds no announcement of this endpoint.
    auto cache = sedp_writer.writer_cache()->lock();
    std::vector<entities::history::SharedCacheChange> previous;
    for (const auto& [sn, change] : cache->changes()) {
      // Matches are collected first and removed after the loop, so the history isn't altered while
      // it is being walked. With changes 4 and 6 for this endpoint and 5 for another, 4 and 6 are
      // taken out and 5 stays. A change without a defined handle is not counted as an earlier
      // announcement.
      if (change->instance_handle.is_defined && change->instance_handle == handle) {
        previous.push_back(change);
      }
    }
    for (auto& change : previous) cache->remove_change(std::move(change));
  }
  // A null payload becomes an empty span, so the change is still made and added, just without
  // data.
  auto announcement = std::make_shared<const entities::history::CacheChange>(sedp_writer.new_change(
      entities::history::ChangeKind::Alive,
      payload ? std::span<const std::uint8_t>(*payload) : std::span<const std::uint8_t>(), handle,
      types::RtpsTime::now()));
  (void)sedp_writer.writer_cache()->lock()->add_change_builtin(announcement, sedp_writer);
  return announcement;
}

void push_announcement(RtpsParticipant& participant, logic::SedpLogic* sedp,
                       AnnouncementService service,
                       const entities::history::SharedCacheChange& announcement) {
  if (sedp == nullptr) return;
  const bool publications = service == AnnouncementService::Publications;
  // Writer and reader ids must come from the same service: a publications announcement goes from
  // the publications writer to the publications reader.
  const types::EntityId writer_id =
      publications ? builtin::kSedpPublicationsWriterId : builtin::kSedpSubscriptionsWriterId;
  const types::EntityId reader_id =
      publications ? builtin::kSedpPublicationsReaderId : builtin::kSedpSubscriptionsReaderId;
  // The prefixes are copied out first, so the sending loop works on its own list. A participant
  // discovered after this point is not reached by this call.
  std::vector<types::GuidPrefix> remotes;
  for (const auto& remote : participant.remote_participants().snapshot()) {
    remotes.push_back(remote.guid.prefix);
  }
  for (const types::GuidPrefix& remote : remotes) {
    (void)logic::send_builtin_data_to_participant(*sedp, participant, announcement, remote,
                                                  reader_id, writer_id);
    (void)sedp->schedule_announcement_resend(remote, writer_id);
  }
}

void match_with_topic(const RtpsParticipant& participant, logic::SedpLogic* sedp,
                      const std::shared_ptr<entities::writer::RtpsWriter>& writer,
                      std::string_view topic_name) {
  auto subscriptions = participant.local_endpoints().subscriptions_on(topic_name);
  if (sedp == nullptr || !subscriptions) return;
  for (auto& [guid, subscription] : *subscriptions) {
    // A failed match doesn't end the loop: if the second of three subscriptions fails, the error
    // is logged and the third is still tried.
    if (auto matched = sedp->match_local_writer(writer, std::move(subscription)); !matched) {
      ZORVANE_LOG_ERROR(kEndpointLogTarget, "Failed to handle pending endpoint: {}",
                        matched.error().to_string());
    }
  }
}

void match_with_topic(const RtpsParticipant& participant, logic::SedpLogic* sedp,
                      const std::shared_ptr<entities::reader::RtpsReader>& reader,
                      std::string_view topic_name) {
  auto publications = participant.local_endpoints().publications_on(topic_name);
  if (sedp == nullptr || !publications) return;
  // Each publication is moved into its match, so the entries of this result can't be used again
  // after the loop.
  for (auto& [guid, publication] : *publications) {
    (void)sedp->match_local_reader(reader, std::move(publication));
  }
}

RtpsResult<void> announce_rtps_writer(const std::shared_ptr<RtpsParticipant>& participant,
                                      const std::shared_ptr<logic::SedpLogic>& sedp,
                                      const std::shared_ptr<entities::writer::RtpsWriter>& writer,
                                      zorvane::builtin::topic::PublicationBuiltinTopicData data) {
  // The matcher reads the writer's own offer and the table's copy: both get the new QoS.
  if (auto replaced = writer->set_publication_data(data); !replaced) return replaced;
  // The GUID, the serialized data and the topic name are all taken before `data` is moved into the
  // participant's table; the later steps rely on these copies. Up to here a refused QoS has
  // returned with history and table unchanged.
  const types::Guid guid = writer->guid();
  auto announcement = replace_announcement(*participant, AnnouncementService::Publications, guid,
                                           data.to_parameter_list());
  const std::string topic_name = data.topic_name;
  participant->insert_publication(topic_name, guid, std::move(data));
  push_announcement(*participant, sedp.get(), AnnouncementService::Publications, announcement);
  match_with_topic(*participant, sedp.get(), writer, topic_name);
  // Success means that the writer accepted its new data; failures while adding to the history,
  // pushing or matching don't reach the caller.
  return {};
}

RtpsResult<void> announce_rtps_reader(const std::shared_ptr<RtpsParticipant>& participant,
                                      const std::shared_ptr<logic::SedpLogic>& sedp,
                                      const std::shared_ptr<entities::reader::RtpsReader>& reader,
                                      builtin::data::DiscoveredReaderData data) {
  const types::Guid guid = reader->guid();
  // The payload is made from the whole reader data, whereas the table below receives just its
  // subscription part. Serializing therefore has to come before that part is moved out.
  auto announcement = replace_announcement(*participant, AnnouncementService::Subscriptions, guid,
                                           data.to_parameter_list());
  // Copied because the subscription that owns the name is moved away on the next statement, and
  // matching still needs the name afterwards.
  const std::string topic_name = data.subscription.topic_name;
  participant->insert_subscription(topic_name, guid, std::move(data.subscription));
  push_announcement(*participant, sedp.get(), AnnouncementService::Subscriptions, announcement);
  match_with_topic(*participant, sedp.get(), reader, topic_name);
  return {};
}

}  // namespace zorvane::rtps::dcps_bridge
