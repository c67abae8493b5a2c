#pragma once

#include <cstdint>
#include <span>

#include "rtps/common/entity_id.hpp"
#include "rtps/common/guid_prefix.hpp"
#include "rtps/common/sequence_number.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::messages::creation {

// [INFO_DST, ACKNACK] from `sender`: everything below `base` received, the listed numbers in
// base .. base + 255 missing (others ignored; order and duplicates do not matter). The set
// ends at the highest missing number. An empty list is a plain acknowledgement and carries F,
// so the writer sends no reply.
RtpsResult<serialize::SharedBytes> create_acknack_message(
    const common::GuidPrefix& sender, const common::GuidPrefix& destination,
    const common::EntityId& reader_id, const common::EntityId& writer_id,
    std::span<const common::SequenceNumber> missing, std::int32_t count,
    common::SequenceNumber base);

}  // namespace zorvane::rtps::messages::creation
