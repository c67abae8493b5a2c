#pragma once

#include <span>
#include <vector>

#include "rtps/messages/submessage.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// [INFO_DST, GAP] declaring first .. last (inclusive) irrelevant: gap_start = first, an empty
// set based at last + 1.
RtpsResult<serialize::SharedBytes> create_gap_message(const types::GuidPrefix& sender,
                                                      const types::Guid& destination_reader,
                                                      const types::EntityId& reader_id,
                                                      const types::EntityId& writer_id,
                                                      types::SequenceNumber first,
                                                      types::SequenceNumber last);

// The irrelevant numbers, in any order, as GAPs: each covers a contiguous run from its first
// number and then up to 256 numbers in its set. The GAPs fill messages up to
// `max_message_size` (the writer's); an empty list gives no message.
RtpsResult<std::vector<serialize::SharedBytes>> create_gap_messages(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::vector<types::SequenceNumber> irrelevant, std::size_t max_message_size);

// One GAP from the front of a sorted list, which then starts after the numbers the GAP covers
// (a number at or beyond the set's end stays, with all that follow). A number below the set's
// base (a duplicate) is taken without a bit. An empty list fails with "Gap list cannot be
// empty".
RtpsResult<Submessage> build_gap_submessage(const types::EntityId& reader_id,
                                            const types::EntityId& writer_id,
                                            std::span<const types::SequenceNumber>& sorted);

}  // namespace zorvane::rtps::messages::creation
