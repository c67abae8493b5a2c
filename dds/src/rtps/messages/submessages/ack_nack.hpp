#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/number_set.hpp"

namespace zorvane::rtps::messages::submessages {

// A reader's acknowledgement: every number below the set's base is received, the numbers in
// the set are missing. F in the header asks for no reply.
struct AckNack {
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumberSet reader_sn_state;
  std::uint32_t count = 0;

  static constexpr std::uint8_t kId = ACKNACK;

  // An all-zero set (base 0, no bits) is taken as it stands; any other must be valid.
  static RtpsResult<AckNack> read_from(const SubmessageHeader& header,
                                       std::span<const std::uint8_t> body);
  // 24 + 4 per bitmap word.
  std::size_t wire_size() const { return 12 + reader_sn_state.wire_size(); }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const AckNack&, const AckNack&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
