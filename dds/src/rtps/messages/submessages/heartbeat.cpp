/*
 * Turns a HEARTBEAT body into a checked record and back; the two methods must keep the same field
 * order, whose 4 + 4 + 8 + 8 + 4 bytes make up the fixed wire_size of 28.
 */
#include "rtps/messages/submessages/heartbeat.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

RtpsResult<Heartbeat> Heartbeat::read_from(const SubmessageHeader& header,
                                           std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  Heartbeat out;
  out.reader_id = in.entity_id();
  out.writer_id = in.entity_id();
  out.first_sn = in.sequence_number();
  out.last_sn = in.sequence_number();
  out.count = in.u32();
  // One test covers the five reads above, and no value is judged before it passes.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!is_positive(out.first_sn)) return invalid_body("firstSN value is zero or negative");
  // first_sn >= 1 here, so first_sn - 1 cannot wrap.
  if (out.last_sn.value() < 0 || out.last_sn.value() < out.first_sn.value() - 1) {
    // With first_sn 5, a last_sn of 4 is accepted as an empty range, while 3 is refused here.
    return invalid_body("lastSN value is negative or below firstSN - 1");
  }
  return out;
}

void Heartbeat::write_to(BodyWriter& out) const {
  out.entity_id(reader_id);
  out.entity_id(writer_id);
  out.sequence_number(first_sn);
  out.sequence_number(last_sn);
  out.u32(count);
}

}  // namespace zorvane::rtps::messages::submessages
