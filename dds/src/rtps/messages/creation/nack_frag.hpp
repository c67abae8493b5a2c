#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "types/number_set.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// The NACK_FRAG messages of one request and the count the reader's next NACK_FRAG takes.
struct NackFragMessages {
  std::vector<serialize::SharedBytes> messages;
  std::int32_t next_count = 0;
};

// [INFO_DST, INFO_TS, NACK_FRAG...] asking the writer for the missing fragments of one change.
// The numbers (any order, duplicates dropped) go into 256-fragment windows, one NACK_FRAG per
// window, spread over messages up to the maximum message size (read once per call). Each
// NACK_FRAG takes its own count, `count` for the first and one more for each following one (a
// writer drops a NACK_FRAG whose count it has already seen, so windows sharing one count would
// be lost). An empty list gives no message and `next_count` = `count`.
RtpsResult<NackFragMessages> create_nack_frag_messages(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    types::SequenceNumber writer_sn, std::vector<std::uint32_t> missing, std::int32_t count);

// The window from the front of a sorted, duplicate-free list: base = its first number b, a bit
// for every number up to b + 255 (0xFFFFFFFF at most); the list then starts after them.
types::FragmentNumberSet build_fragment_number_set(std::span<const std::uint32_t>& sorted);

}  // namespace zorvane::rtps::messages::creation
