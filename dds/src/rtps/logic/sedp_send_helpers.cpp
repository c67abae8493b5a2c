/*
 * Builds SEDP data, acknack and gap messages and sends them to a remote participant. Each builder
 * ends in `send_to_participant`, which looks up the remote's metatraffic unicast locators and
 * hands the bytes to the transport once per locator. Sending is best effort: the builders drop the
 * send result, so their success does not mean that anything arrived or even left.
 */
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/env.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/messages/creation/acknack.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/creation/gap.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::logic {

namespace {

struct SedpAnnouncer {
  builtin::BuiltinEndpoints::Pair pair;
  types::EntityId remote_reader;
};

// Publications before subscriptions, each to the remote's reader of the same topic.
constexpr std::array<SedpAnnouncer, 2> kSedpAnnouncers{{
    {builtin::BuiltinEndpoints::kSedpPublications, builtin::kSedpPublicationsReaderId},
    {builtin::BuiltinEndpoints::kSedpSubscriptions, builtin::kSedpSubscriptionsReaderId},
}};

// The writer's changes in number order, taken under its history lock.
std::vector<entities::history::SharedCacheChange> history_snapshot(
    const entities::writer::StatefulWriter& writer) {
  // The changes are collected as shared handles, and the lock ends with this function. Messages
  // are then built and sent without holding up the writer's history.
  std::vector<entities::history::SharedCacheChange> changes;
  const auto cache = writer.writer_cache()->lock();
  changes.reserve(cache->changes().size());
  for (const auto& [sn, change] : cache->changes()) changes.push_back(change);
  return changes;
}

}  // namespace

// Turns a transport failure into `NotSent`, with `context` as a label in the text to tell which
// kind of message failed.
RtpsResult<void> SedpLogic::send_to_locator(std::span<const std::uint8_t> message,
                                            const types::Locator& locator,
                                            std::string_view context) {
  auto sent = transport_->send(message, transport::SendDestination::network_locator(locator));
  if (sent) return {};
  return rtps_fail(RtpsErrorCode::NotSent,
                   "[" + std::string(context) +
                       "] SEDP Logic: Failed to send message: " + sent.error().to_string());
}

// The result has three outcomes: an error when the local participant is gone, false when the
// remote is not known, and true when it is. True says nothing about delivery: a remote with three
// locators of which two fail still gives true, and so does one with an empty locator list.
RtpsResult<bool> SedpLogic::send_to_participant(std::span<const std::uint8_t> message,
                                                const types::GuidPrefix& destination,
                                                std::string_view context) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const auto remote = (*participant)->remote_participant_proxy_data(destination);
  if (!remote) return false;
  for (const types::Locator& locator : remote->metatraffic_unicast_locator_list) {
    // Callers cannot tell a partial send from a full one: the next locator is tried anyway.
    (void)send_to_locator(message, locator, context);
  }
  return true;
}

// Sends the whole current history of both SEDP announcement writers to one participant, not just
// what is new.
RtpsResult<void> SedpLogic::send_sedp_data_to_participant(const types::GuidPrefix& destination) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  for (const SedpAnnouncer& announcer : kSedpAnnouncers) {
    const auto& writer = *builtin_endpoints_.pair(announcer.pair).writer;
    const auto changes = history_snapshot(writer);
    if (changes.empty()) continue;
    auto messages = messages::creation::create_data_messages(
        writer.guid().prefix, destination, announcer.remote_reader, writer.guid().entity_id,
        changes, true);
    // A history that cannot be turned into messages skips this writer only; the other announcer
    // still gets its turn.
    if (!messages) continue;
    for (const auto& bytes : *messages) {
      (void)send_to_participant(bytes.view(), destination, "data");
    }
  }
  return {};
}

// `count` and `base` go into the message as given, so the caller has to keep the count moving. A
// message that cannot be built is dropped and reported as success.
RtpsResult<void> SedpLogic::send_acknack_to_participant(
    const types::GuidPrefix& destination, const types::EntityId& reader_id,
    const types::EntityId& writer_id, std::span<const types::SequenceNumber> missing,
    std::int32_t count, types::SequenceNumber base) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  auto message = messages::creation::create_acknack_message(
      (*participant)->guid_prefix(), destination, reader_id, writer_id, missing, count, base);
  if (!message) return {};
  (void)send_to_participant(message->view(), destination, "AckNack");
  return {};
}

RtpsResult<void> SedpLogic::send_gaps_to_participant(
    const types::GuidPrefix& destination, const types::EntityId& reader_id,
    const types::EntityId& writer_id, std::vector<types::SequenceNumber> irrelevant) {
  // Tested before the participant is fetched, so an empty list succeeds even when the participant
  // is gone.
  if (irrelevant.empty()) return {};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // The size limit may split the list over several messages, which are sent one by one. Unlike for
  // an acknack, a failure to build them reaches the caller, as `Io`.
  auto messages = messages::creation::create_gap_messages(
      (*participant)->guid_prefix(), destination, reader_id, writer_id, std::move(irrelevant),
      static_cast<std::size_t>(common::max_message_size()));
  if (!messages) return rtps_fail(RtpsErrorCode::Io, messages.error().to_string());
  for (const auto& bytes : *messages) {
    (void)send_to_participant(bytes.view(), destination, "GAP");
  }
  return {};
}

}  // namespace zorvane::rtps::logic
