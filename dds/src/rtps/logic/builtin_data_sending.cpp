/*
 * Composes one change into a DATA message in a pooled buffer and hands it to the SEDP logic for a
 * single participant. The buffer is taken first and goes back on success and on a composing error,
 * so a new exit path has to decide what becomes of it.
 */
#include "rtps/logic/builtin_data_sending.hpp"

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/wire_buffer_pool.hpp"
#include "rtps/messages/creation/data.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> send_builtin_data_to_participant(
    entities::ports::SedpLogic& sedp, entities::participant::RtpsParticipant& participant,
    const entities::history::SharedCacheChange& change, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id) {
  entities::ports::WireBufferPool& pool = participant.wire_buffer_pool();
  std::vector<std::uint8_t> buffer = pool.take();

  auto composed = messages::creation::create_data_message(
      *change, destination, reader_id, writer_id, std::nullopt, true, std::nullopt, buffer);
  if (!composed) {
    pool.give_back(std::move(buffer));
    return rtps_fail(RtpsErrorCode::SerializationError,
                     "Failed to create SEDP DATA message: " + composed.error().to_string());
  }
  auto sent = sedp.send_to_participant(buffer, destination, "data");
  // Passed on without rewording, so the caller sees the sending error's own code, distinct from
  // the SerializationError above.
  if (!sent) return tl::unexpected(std::move(sent.error()));
  pool.give_back(std::move(buffer));
  return {};
}

}  // namespace zorvane::rtps::logic
