#pragma once

// Helpers the message creators of this folder share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessage.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "types/number_set.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// Header (20) + INFO_DST (16), and that + INFO_TS (12): what an open message weighs before its
// first entity submessage.
inline constexpr std::size_t kAddressedMessageSize = 36;
inline constexpr std::size_t kTimedMessageSize = 48;

// A message from `sender` whose first submessage is INFO_DST to `destination`.
RtpsMessage addressed_message(const types::GuidPrefix& sender,
                              const types::GuidPrefix& destination);
// The same followed by INFO_TS with the real-time clock's current time.
RtpsMessage timed_message(const types::GuidPrefix& sender, const types::GuidPrefix& destination);

// INFO_TS with the real-time clock's current time.
submessages::InfoTimestamp current_timestamp();

// The message in a new buffer, as shared bytes.
RtpsResult<serialize::SharedBytes> to_shared_bytes(const RtpsMessage& message);

// Lays out a run of entity submessages over as few messages as the maximum size allows: a
// submessage that would take the open message past the maximum closes it first, unless the
// message holds no entity submessage yet (an oversized one goes out alone). A failure of the
// message writer ends the run; what was made before is dropped.
class MessageSplitter {
 public:
  // `start` holds only the leading submessages; every later message starts as a copy of it,
  // its INFO_TS set to the current time when `refresh_timestamp`.
  MessageSplitter(RtpsMessage start, std::size_t max_message_size, bool refresh_timestamp);

  RtpsResult<void> add(Submessage submessage);
  // The same behind `time`: an INFO_TS goes before it unless the open message already gives
  // that time, and the two never part over two messages.
  RtpsResult<void> add(Submessage submessage, const submessages::InfoTimestamp& time);
  // Closes the open message (when it holds anything) and answers every message made.
  RtpsResult<std::vector<serialize::SharedBytes>> finish();

 private:
  RtpsResult<void> close();
  void open();

  RtpsMessage start_;
  std::size_t max_message_size_;
  bool refresh_timestamp_;
  RtpsMessage current_;
  std::size_t current_size_ = 0;
  bool holds_entity_ = false;
  // The time the open message gives through `add` with a time.
  std::optional<submessages::InfoTimestamp> stamped_;
  std::vector<serialize::SharedBytes> out_;
};

// A body with the flags its submessage gets besides E, for the writers that put it straight
// into a buffer (`DirectMessage`).
template <class Body>
struct FlaggedBody {
  Body body;
  std::uint8_t flags = 0;
};

// A HEARTBEAT with E, F when `final` and L when `liveliness`; shared by the heartbeat message
// and the heartbeat piggybacked on DATA and DATA_FRAG.
FlaggedBody<submessages::Heartbeat> heartbeat_body(
    const types::EntityId& reader_id, const types::EntityId& writer_id, std::int32_t count,
    types::SequenceNumber first_sn, types::SequenceNumber last_sn, bool final, bool liveliness);
Submessage heartbeat_submessage(const types::EntityId& reader_id, const types::EntityId& writer_id,
                                std::int32_t count, types::SequenceNumber first_sn,
                                types::SequenceNumber last_sn, bool final, bool liveliness);

// Sets member `offset` (below 256) of a number-set bitmap, most significant bit first, and
// widens `num_bits` to reach it.
inline void set_member(types::NumberSetBitmap& bitmap, std::uint32_t& num_bits,
                       std::uint32_t offset) {
  bitmap[offset / 32] |= 0x8000'0000u >> (offset % 32);
  if (offset + 1 > num_bits) num_bits = offset + 1;
}

}  // namespace zorvane::rtps::messages::creation
