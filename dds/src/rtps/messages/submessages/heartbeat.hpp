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

// A writer's announcement of the numbers it still holds, first_sn to last_sn; last_sn =
// first_sn - 1 means it holds none. F asks for no reply unless something is missing, L marks a
// liveliness assertion.
struct Heartbeat {
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber first_sn;
  types::SequenceNumber last_sn;
  std::uint32_t count = 0;

  static constexpr std::uint8_t kId = HEARTBEAT;

  // Refuses first_sn below 1, and last_sn below 0 or below first_sn - 1, so that the range a
  // reader walks is never reversed or negative.
  static RtpsResult<Heartbeat> read_from(const SubmessageHeader& header,
                                         std::span<const std::uint8_t> body);
  std::size_t wire_size() const { return 28; }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const Heartbeat&, const Heartbeat&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
