/*
 * Tells remote participants that a local endpoint is withdrawn, by sending a dispose from the SEDP
 * writer that announced it. The writer's entity id selects the builtin pair, the pair's matched
 * proxies give the receivers, and each receiver gets a message of its own, built in a buffer
 * borrowed from the pool.
 */
#include <optional>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/messages/creation/data.hpp"

namespace zorvane::rtps::logic {
namespace {

constexpr std::string_view kTerminationLogTarget = "zorvane::rtps::logic::sedp_logic";

// The remote SEDP readers a dispose of the writer `sender_id` goes to, in proxy order; none
// for a sender that is not one of the two SEDP announcement writers.
std::optional<std::vector<types::Guid>> termination_receivers(
    const entities::participant::RtpsParticipant& participant, const types::EntityId& sender_id) {
  using builtin::BuiltinEndpoints;
  // Writer and reader id are chosen together, since a dispose of a publication must reach the
  // remote's publications reader and one of a subscription the subscriptions reader.
  std::optional<BuiltinEndpoints::Pair> pair;
  types::EntityId reader_id;
  if (sender_id == builtin::kSedpPublicationsWriterId) {
    pair = BuiltinEndpoints::kSedpPublications;
    reader_id = builtin::kSedpPublicationsReaderId;
  } else if (sender_id == builtin::kSedpSubscriptionsWriterId) {
    pair = BuiltinEndpoints::kSedpSubscriptions;
    reader_id = builtin::kSedpSubscriptionsReaderId;
  } else {
    return std::nullopt;
  }
  std::vector<types::Guid> receivers;
  const auto& writer = participant.builtin_endpoints().pair(*pair).writer;
  for (const auto& proxy : writer->matched_readers_snapshot()) {
    // Only proxies for the counterpart SEDP reader are kept; another reader entity matched to the
    // same writer gets no dispose.
    if (proxy.reader_entity_id == reader_id) receivers.push_back(proxy.remote_reader_guid);
  }
  return receivers;
}

}  // namespace

RtpsResult<void> SedpLogic::send_termination(entities::participant::RtpsParticipant& participant,
                                             entities::writer::StatefulWriter& sedp_writer,
                                             const entities::history::SharedCacheChange& dispose) {
  // The argument only decides whether anything is sent; receivers and buffers come from this
  // logic's own participant.
  if (!participant.sedp_logic()) return {};
  auto local = this->participant();
  if (!local) return tl::unexpected(std::move(local.error()));

  const types::EntityId sender_id = sedp_writer.guid().entity_id;
  // No value means a wrong sender and is logged. An empty list is a valid answer: no remote has
  // matched, and the loop below does nothing.
  auto receivers = termination_receivers(**local, sender_id);
  if (!receivers) {
    ZORVANE_LOG_ERROR(kTerminationLogTarget, "Invalid sender for SEDP termination: {}",
                      types::to_string(sender_id));
    return {};
  }
  entities::ports::WireBufferPool& pool = (*local)->wire_buffer_pool();
  for (const types::Guid& receiver : *receivers) {
    std::vector<std::uint8_t> buffer = pool.take();
    // Inline QoS: a dispose has no payload, its key hash and status info say what it withdraws.
    auto built = messages::creation::create_data_message(*dispose, receiver.prefix,
                                                         receiver.entity_id, sender_id,
                                                         std::nullopt, true, std::nullopt, buffer);
    // A failed build or send affects this receiver only, and the buffer goes back to the pool
    // either way.
    if (built) (void)send_to_participant(buffer, receiver.prefix, "termination");
    pool.give_back(std::move(buffer));
  }
  return {};
}

}  // namespace zorvane::rtps::logic
