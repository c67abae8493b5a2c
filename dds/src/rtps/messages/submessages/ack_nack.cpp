/*
 * Reads and writes the ACKNACK body: two entity ids, the sequence number set, then the count, in
 * the same order both ways.
 */
#include "rtps/messages/submessages/ack_nack.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

RtpsResult<AckNack> AckNack::read_from(const SubmessageHeader& header,
                                       std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  AckNack out;
  out.reader_id = in.entity_id();
  out.writer_id = in.entity_id();
  out.reader_sn_state = in.sequence_number_set();
  // Checked before the set is judged, so that a body cut short is reported as ended early and not
  // as an invalid set, its missing fields having been read as zero.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  const auto& set = out.reader_sn_state;
  const bool all_zero = set.bitmap_base == types::SequenceNumber{} && set.num_bits == 0;
  if (!all_zero && !set.is_valid()) {
    return invalid_body("Invalid sequence number set for reader SN state");
  }
  out.count = in.u32();
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  return out;
}

// With two bitmap words this writes 4 + 4 + 8 + 4 + 8 + 4 = 32 bytes.
void AckNack::write_to(BodyWriter& out) const {
  out.entity_id(reader_id);
  out.entity_id(writer_id);
  out.sequence_number_set(reader_sn_state);
  out.u32(count);
}

}  // namespace zorvane::rtps::messages::submessages
