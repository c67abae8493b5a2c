/*
 * Value form of the HEARTBEAT_FRAG body, which read_from parses and write_to puts out again;
 * wire_size must agree with the bytes write_to produces.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// A writer's announcement of the fragments of one change it has sent so far.
struct HeartbeatFrag {
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber writer_sn;
  std::uint32_t last_fragment_num = 0;
  std::uint32_t count = 0;

  static constexpr std::uint8_t kId = HEARTBEAT_FRAG;

  static RtpsResult<HeartbeatFrag> read_from(const SubmessageHeader& header,
                                             std::span<const std::uint8_t> body);
  // The body has a fixed size: two 4-byte entity ids, an 8-byte sequence number and two 4-byte
  // counters, 4 + 4 + 8 + 4 + 4 = 24.
  std::size_t wire_size() const { return 24; }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const HeartbeatFrag&, const HeartbeatFrag&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
