#pragma once

#include <cstdint>
#include <span>

#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// [INFO_DST, ACKNACK] from `sender`: everything below `base` received, the listed numbers in
// base .. base + 255 missing (others ignored; order and duplicates do not matter). The set
// ends at the highest missing number. An empty list is a plain acknowledgement and carries F,
// so the writer sends no reply.
RtpsResult<serialize::SharedBytes> create_acknack_message(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::span<const types::SequenceNumber> missing, std::int32_t count, types::SequenceNumber base);

}  // namespace zorvane::rtps::messages::creation
