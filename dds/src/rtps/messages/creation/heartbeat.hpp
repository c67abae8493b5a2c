#pragma once

#include <cstdint>

#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// A HEARTBEAT sent behind a DATA or DATA_FRAG, to the same reader from the same writer.
struct PiggybackHeartbeat {
  std::int32_t count = 0;
  types::SequenceNumber first_sn;
  types::SequenceNumber last_sn;
  bool final = false;
  bool liveliness = false;

  friend bool operator==(const PiggybackHeartbeat&, const PiggybackHeartbeat&) = default;
};

// [INFO_DST, HEARTBEAT] from `sender` to the reader's participant, announcing first_sn ..
// last_sn with the given count. Flags: E, plus F when `final`, plus L when `liveliness`.
RtpsResult<serialize::SharedBytes> create_heartbeat_message(
    const types::GuidPrefix& sender, const types::Guid& destination_reader, std::int32_t count,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    types::SequenceNumber first_sn, types::SequenceNumber last_sn, bool final, bool liveliness);

}  // namespace zorvane::rtps::messages::creation
