// What the writer-liveliness logic sends: participant messages on the builtin
// participant-message writer, and HEARTBEATs (with the Liveliness flag when asked) of one
// writer to its matched readers.

#include <utility>

#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/wlp_logic.hpp"
#include "rtps/messages/creation/heartbeat.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::writer::StatefulWriter;

// The range a HEARTBEAT announces: the cache's, or, when it is empty, the one after the last
// number written.
std::pair<types::SequenceNumber, types::SequenceNumber> wlp_heartbeat_range(
    const StatefulWriter& writer) {
  const auto cache = writer.writer_cache()->lock();
  if (cache->changes().empty()) {
    const types::SequenceNumber last = writer.last_change_sequence_number();
    return {types::SequenceNumber::from_value(last.value() + 1), last};
  }
  return {cache->changes().begin()->first, cache->changes().rbegin()->first};
}

}  // namespace

RtpsResult<void> WlpLogic::send_liveliness_once(
    const zorvane::builtin::topic::ParticipantMessageData& message) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  StatefulWriter& writer = *(*participant)
                                ->builtin_endpoints()
                                .pair(builtin::BuiltinEndpoints::kParticipantMessages)
                                .writer;
  const serialize::SharedBytes payload = message.to_bytes();
  auto change = std::make_shared<const entities::history::CacheChange>(writer.new_change(
      entities::history::ChangeKind::Alive, payload.view(), {}, types::RtpsTime::now()));
  // Nobody to tell: the change is dropped.
  if (writer.matched_reader_guids().empty()) return {};
  auto cache = writer.writer_cache()->lock();
  // Only the latest participant message is kept for repairs.
  std::vector<entities::history::SharedCacheChange> previous;
  for (const auto& [sn, old] : cache->changes()) previous.push_back(old);
  for (auto& old : previous) cache->remove_change(std::move(old));
  return cache->add_change_builtin(std::move(change), writer);
}

RtpsResult<void> WlpLogic::send_heartbeat(bool liveliness, bool final_flag, bool user_writer,
                                          const types::EntityId& writer_id,
                                          std::optional<types::GuidPrefix> destination) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  std::shared_ptr<StatefulWriter> writer;
  if (user_writer) {
    const auto local = (*participant)->local_endpoints().writer(writer_id);
    if (!local) return rtps_fail(RtpsErrorCode::NotInitialized, "Writer not found");
    writer = std::dynamic_pointer_cast<StatefulWriter>(local);
    // A best-effort writer is never asked for repairs, so it announces nothing.
    if (!writer) return {};
  } else {
    writer = (*participant)
                 ->builtin_endpoints()
                 .pair(builtin::BuiltinEndpoints::kParticipantMessages)
                 .writer;
  }
  const auto [first, last] = wlp_heartbeat_range(*writer);
  const auto count = static_cast<std::int32_t>(writer->heartbeat_count());
  const auto sedp = (*participant)->sedp_logic();
  const types::EntityId sent_writer_id =
      user_writer ? writer_id : builtin::kParticipantMessageWriterId;
  for (const auto& proxy : writer->matched_readers_snapshot()) {
    if (!proxy.is_active) continue;
    const types::GuidPrefix& remote = proxy.remote_reader_guid.prefix;
    if (destination && remote != *destination) continue;
    const types::EntityId reader_id =
        user_writer ? proxy.reader_entity_id : builtin::kParticipantMessageReaderId;
    auto message = messages::creation::create_heartbeat_message(
        writer->guid().prefix, types::Guid{remote, reader_id}, count, reader_id, sent_writer_id,
        first, last, final_flag, liveliness);
    if (!message || !sedp) continue;
    // Send failures wait for the next HEARTBEAT.
    (void)sedp->send_to_participant(message->view(), remote, "heartbeat");
  }
  writer->increment_heartbeat_count();
  return {};
}

}  // namespace zorvane::rtps::logic
