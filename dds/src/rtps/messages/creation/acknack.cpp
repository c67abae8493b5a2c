/*
 * Turns the sequence numbers a reader lacks into a bitmap relative to `base` and serializes it as
 * one message addressed to the writer's participant.
 */
#include "rtps/messages/creation/acknack.hpp"

#include "rtps/messages/creation/creation_internal.hpp"

namespace zorvane::rtps::messages::creation {

RtpsResult<serialize::SharedBytes> create_acknack_message(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::span<const types::SequenceNumber> missing, std::int32_t count,
    types::SequenceNumber base) {
  submessages::AckNack acknack;
  acknack.reader_id = reader_id;
  acknack.writer_id = writer_id;
  acknack.count = static_cast<std::uint32_t>(count);
  types::SequenceNumberSet& set = acknack.reader_sn_state;
  set.bitmap_base = base;
  for (const auto& sn : missing) {
    const std::int64_t offset = sn - base;
    // Checked while still signed: a number below `base` would wrap to a huge bitmap index in the
    // cast. With base 10, missing 12 and 10 give offsets 2 and 0: first word 0xa0000000, num_bits
    // 3.
    if (offset >= 0 && offset < types::kNumberSetMaxBits) {
      set_member(set.bitmap, set.num_bits, static_cast<std::uint32_t>(offset));
    }
  }
  RtpsMessage message = addressed_message(sender, destination);
  // F follows the list as passed, not the bitmap: numbers that all fell outside the window still
  // leave it clear.
  message.submessages.push_back(
      Submessage::from_body(acknack, missing.empty() ? submessages::kFinalFlag : 0));
  return to_shared_bytes(message);
}

}  // namespace zorvane::rtps::messages::creation
