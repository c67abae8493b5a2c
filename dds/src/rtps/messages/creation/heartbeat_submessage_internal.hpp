#pragma once

#include <cstdint>

#include "rtps/common/entity_id.hpp"
#include "rtps/common/sequence_number.hpp"
#include "rtps/messages/submessage.hpp"

namespace zorvane::rtps::messages::creation {

// A HEARTBEAT with E, F when `final` and L when `liveliness`; shared by the heartbeat message
// and the heartbeat piggybacked on DATA and DATA_FRAG.
Submessage heartbeat_submessage(const common::EntityId& reader_id,
                                const common::EntityId& writer_id, std::int32_t count,
                                common::SequenceNumber first_sn, common::SequenceNumber last_sn,
                                bool final, bool liveliness);

}  // namespace zorvane::rtps::messages::creation
