#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/number_set.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// A writer's notice that numbers gap_start up to gap_list's base - 1, and those in gap_list,
// will never be sent. Carries no count.
struct Gap {
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber gap_start;
  types::SequenceNumberSet gap_list;

  static constexpr std::uint8_t kId = GAP;

  static RtpsResult<Gap> read_from(const SubmessageHeader& header,
                                   std::span<const std::uint8_t> body);
  // 28 + 4 per bitmap word.
  std::size_t wire_size() const { return 16 + gap_list.wire_size(); }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const Gap&, const Gap&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
