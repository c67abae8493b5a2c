#pragma once

#include <cstdint>

#include "rtps/messages/submessage.hpp"
#include "rtps/types/entity_id.hpp"
#include "rtps/types/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// A HEARTBEAT with E, F when `final` and L when `liveliness`; shared by the heartbeat message
// and the heartbeat piggybacked on DATA and DATA_FRAG.
Submessage heartbeat_submessage(const types::EntityId& reader_id, const types::EntityId& writer_id,
                                std::int32_t count, types::SequenceNumber first_sn,
                                types::SequenceNumber last_sn, bool final, bool liveliness);

}  // namespace zorvane::rtps::messages::creation
