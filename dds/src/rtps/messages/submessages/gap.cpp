/*
 * Turns a GAP body into a checked record and back, with both directions taking the fields in the
 * same order and write_to making no checks of its own.
 */
#include "rtps/messages/submessages/gap.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

RtpsResult<Gap> Gap::read_from(const SubmessageHeader& header, std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  Gap out;
  out.reader_id = in.entity_id();
  out.writer_id = in.entity_id();
  out.gap_start = in.sequence_number();
  // Tested before gap_start is judged, so that a body cut short is reported as ended and not as a
  // bad number.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!is_positive(out.gap_start))
    return invalid_body("Gap start value should be strictly positive");
  out.gap_list = in.sequence_number_set();
  // The list is read after the first test, so it needs its own.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!out.gap_list.is_valid()) return invalid_body("Invalid sequence number set for gap list");
  return out;
}

void Gap::write_to(BodyWriter& out) const {
  out.entity_id(reader_id);
  out.entity_id(writer_id);
  out.sequence_number(gap_start);
  out.sequence_number_set(gap_list);
}

}  // namespace zorvane::rtps::messages::submessages
