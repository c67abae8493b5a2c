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

// A reader's request for the missing fragments of one change.
struct NackFrag {
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber writer_sn;
  types::FragmentNumberSet fragment_number_state;
  std::uint32_t count = 0;

  static constexpr std::uint8_t kId = NACK_FRAG;

  static RtpsResult<NackFrag> read_from(const SubmessageHeader& header,
                                        std::span<const std::uint8_t> body);
  // 28 + 4 per bitmap word.
  std::size_t wire_size() const { return 20 + fragment_number_state.wire_size(); }
  void write_to(BodyWriter& out) const;

  friend bool operator==(const NackFrag&, const NackFrag&) = default;
};

// base >= 1, at most 256 bits and the words past the used ones zero.
bool is_valid_fragment_set(const types::FragmentNumberSet& set);

}  // namespace zorvane::rtps::messages::submessages
