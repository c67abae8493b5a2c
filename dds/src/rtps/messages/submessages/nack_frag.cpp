/*
 * Reads, checks and writes NACK_FRAG. Reading goes field by field, testing for a body that ended
 * early before judging the values, so a truncated body and a bad value give different errors.
 */
#include "rtps/messages/submessages/nack_frag.hpp"

#include <algorithm>

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

bool is_valid_fragment_set(const types::FragmentNumberSet& set) {
  // The bit count must be bounded before the next statement, which uses it to form an iterator
  // into the bitmap.
  if (set.bitmap_base < 1 || set.num_bits > types::kNumberSetMaxBits) return false;
  // With 40 bits, two 32-bit words are in use and the rest must be zero; unused bits inside the
  // second word are not checked.
  return std::all_of(set.bitmap.begin() + types::number_set_words(set.num_bits), set.bitmap.end(),
                     [](std::uint32_t word) { return word == 0; });
}

RtpsResult<NackFrag> NackFrag::read_from(const SubmessageHeader& header,
                                         std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  NackFrag out;
  out.reader_id = in.entity_id();
  out.writer_id = in.entity_id();
  out.writer_sn = in.sequence_number();
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!is_positive(out.writer_sn))
    return invalid_body("writerSN value should be strictly positive");
  // The set varies in length with its bit count, so the position of count depends on this read
  // succeeding.
  out.fragment_number_state = in.fragment_number_set();
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!is_valid_fragment_set(out.fragment_number_state)) {
    return invalid_body("Invalid fragment number set");
  }
  out.count = in.u32();
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  return out;
}

void NackFrag::write_to(BodyWriter& out) const {
  out.entity_id(reader_id);
  out.entity_id(writer_id);
  out.sequence_number(writer_sn);
  out.fragment_number_set(fragment_number_state);
  out.u32(count);
}

}  // namespace zorvane::rtps::messages::submessages
