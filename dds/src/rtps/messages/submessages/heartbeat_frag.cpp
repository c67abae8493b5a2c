/*
 * Turns a HEARTBEAT_FRAG body into a checked record and back, reading and writing the same 24
 * bytes in the same order; the checks are made on reading, not on writing.
 */
#include "rtps/messages/submessages/heartbeat_frag.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

RtpsResult<HeartbeatFrag> HeartbeatFrag::read_from(const SubmessageHeader& header,
                                                   std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  HeartbeatFrag out;
  out.reader_id = in.entity_id();
  out.writer_id = in.entity_id();
  out.writer_sn = in.sequence_number();
  out.last_fragment_num = in.u32();
  out.count = in.u32();
  // Comes before the value checks, so that a truncated body gets the ended error and not a
  // complaint about a field.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!is_positive(out.writer_sn)) return invalid_body("writerSN value is zero or negative");
  // Fragments are numbered from 1, so 0 would name no fragment, while 1 is the lowest value
  // accepted.
  if (out.last_fragment_num == 0) return invalid_body("Last fragment number is zero");
  return out;
}

void HeartbeatFrag::write_to(BodyWriter& out) const {
  out.entity_id(reader_id);
  out.entity_id(writer_id);
  out.sequence_number(writer_sn);
  out.u32(last_fragment_num);
  out.u32(count);
}

}  // namespace zorvane::rtps::messages::submessages
