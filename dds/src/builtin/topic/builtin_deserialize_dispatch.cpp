/*
 * Chooses how a serialized builtin sample is decoded and opens the matching reader past its
 * 4-octet encapsulation header. `choose_road` settles the road first; the `open_` functions then
 * check the header themselves, since a request can pick a road that the payload's id does not fit.
 * Segmented payloads with a plain CDR header have their own test and opener.
 */
#include "builtin/topic/builtin_deserialize_dispatch_internal.hpp"

#include "serialize/byte_order.hpp"
#include "serialize/cdr/representation_id.hpp"

namespace zorvane::builtin::topic::dispatch {

namespace cdr = serialize::cdr;
using infrastructure::fail_with;
using serialize::SerializeError;

namespace {

// The id is stored big-endian whatever the body uses, so 00 03 reads as 3. The caller must have
// checked for at least 2 octets.
std::uint16_t encapsulation_id(Bytes data) {
  return serialize::load_value<std::uint16_t>(data.data(), serialize::needs_swap(false));
}

bool little_endian(std::uint16_t id) { return (id & 1) != 0; }

tl::unexpected<infrastructure::DdsError> insufficient() {
  return codec_failure(SerializeError::insufficient_data());
}

}  // namespace

DdsResult<Road> choose_road(Bytes data, const xtypes::RepresentationRequest* request,
                            bool parameter_lists) {
  // A shorter payload is not taken as a list: 00 03 alone, without a request, goes on to the XCDR1
  // road and fails there as insufficient data.
  if (parameter_lists && data.size() > 3 && data[0] == 0 && (data[1] == 0x02 || data[1] == 0x03)) {
    return Road::ParameterList;
  }
  if (request != nullptr) {
    if (request->representation == xtypes::RepresentationRequest::kXcdr1) return Road::Xcdr1;
    return (request->representation & 1) != 0 ? Road::Xcdr2Delimited : Road::Xcdr2;
  }
  if (data.size() < 2) return fail_with("Invalid data length");
  const std::uint16_t id = encapsulation_id(data);
  if (id == cdr::kCdr2Be || id == cdr::kCdr2Le) return Road::Xcdr2;
  if (id >= cdr::kDCdr2Be && id <= cdr::kPlCdr2Le) return Road::Xcdr2Delimited;
  // Also catches unknown ids, which `open_xcdr1` then refuses because they are 4 or more.
  return Road::Xcdr1;
}

DdsResult<cdr::Xcdr1Reader> open_xcdr1(Bytes data) {
  if (data.size() < cdr::kEncapsulationHeaderSize) return insufficient();
  const std::uint16_t id = encapsulation_id(data);
  if (id >= 4) return codec_failure(SerializeError::invalid_encapsulation(id));
  return cdr::Xcdr1Reader::for_payload_body(data.subspan(cdr::kEncapsulationHeaderSize),
                                            little_endian(id));
}

DdsResult<cdr::Xcdr2Reader> open_xcdr2(Bytes data) {
  if (data.size() < cdr::kEncapsulationHeaderSize) return insufficient();
  const std::uint16_t id = encapsulation_id(data);
  if (id == 4 || id == 5 || id > cdr::kPlCdr2Le) {
    return codec_failure(SerializeError::invalid_encapsulation(id));
  }
  // Ids 0 to 3 get here only through a request, and keep the older alignment.
  return cdr::Xcdr2Reader(data.subspan(cdr::kEncapsulationHeaderSize), 0,
                          serialize::needs_swap(little_endian(id)), id >= cdr::kCdr2Be);
}

bool reads_segments_in_place(std::span<const Bytes> segments) {
  if (segments.empty() || segments[0].size() < 2) return false;
  return segments[0][0] == 0 && (segments[0][1] == 0x00 || segments[0][1] == 0x01);
}

DdsResult<cdr::Xcdr1Reader> open_xcdr1_segments(std::span<const Bytes> segments) {
  std::uint64_t total = 0;
  for (const auto& s : segments) total += s.size();
  if (total < cdr::kEncapsulationHeaderSize) return insufficient();
  // Call only after `reads_segments_in_place` returned true: the id is read from the first segment
  // unchecked. The header itself may be split, as in 00 01 followed by 00 00.
  return cdr::Xcdr1Reader(segments, cdr::kEncapsulationHeaderSize,
                          serialize::needs_swap(little_endian(encapsulation_id(segments[0]))));
}

}  // namespace zorvane::builtin::topic::dispatch
