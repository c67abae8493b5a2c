#pragma once

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::ports {
class SedpLogic;
}

namespace zorvane::rtps::logic {

// Sends one change of a builtin writer straight to one builtin reader of one remote
// participant (the SEDP push to already discovered participants, type lookup requests and
// replies): [INFO_DST, INFO_TS, DATA] with inline QoS, from the change's writer prefix, composed
// in a buffer of `participant`'s pool and sent with `sedp.send_to_participant` under the
// context "data". Errors: SerializationError (107) "Failed to create SEDP DATA message: " and the
// composing error's display text (the buffer goes back to the pool); the sending error as it
// stands (the buffer is dropped). Sending to a participant the SEDP logic does not know is ok.
// Logs nothing; callable from any thread.
RtpsResult<void> send_builtin_data_to_participant(
    entities::ports::SedpLogic& sedp, entities::participant::RtpsParticipant& participant,
    const entities::history::SharedCacheChange& change, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id);

}  // namespace zorvane::rtps::logic
