#pragma once

#include <cstdint>

#include "rtps/common/entity_id.hpp"
#include "rtps/common/guid.hpp"
#include "rtps/common/guid_prefix.hpp"
#include "rtps/common/sequence_number.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::messages::creation {

// [INFO_DST, HEARTBEAT] from `sender` to the reader's participant, announcing first_sn ..
// last_sn with the given count. Flags: E, plus F when `final`, plus L when `liveliness`.
RtpsResult<serialize::SharedBytes> create_heartbeat_message(
    const common::GuidPrefix& sender, const common::Guid& destination_reader, std::int32_t count,
    const common::EntityId& reader_id, const common::EntityId& writer_id,
    common::SequenceNumber first_sn, common::SequenceNumber last_sn, bool final, bool liveliness);

}  // namespace zorvane::rtps::messages::creation
