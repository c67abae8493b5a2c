/*
 * Reads and writes DATA_FRAG bodies: the head shared with DATA, four fragment fields, the optional
 * inline QoS and the fragment bytes. The fragment fields are checked against each other and
 * against the bytes present before any payload is sliced, so an accepted record holds at least one
 * byte of every fragment it claims.
 */
#include "rtps/messages/submessages/data_frag.hpp"

#include <algorithm>

#include "rtps/messages/submessages/data_head_internal.hpp"

namespace zorvane::rtps::messages::submessages {

namespace {

// The fragment bytes the header fields allow, or the reason they are refused.
RtpsResult<std::size_t> checked_fragment_length(const DataFrag& frag, std::size_t available) {
  // Zeros are refused first because the steps below divide by `fragment_size` and subtract 1 from
  // the other two as unsigned values.
  if (frag.fragment_starting_num == 0 || frag.fragments_in_submessage == 0 ||
      frag.fragment_size == 0) {
    return invalid_body("Invalid DATA_FRAG fragment numbering or size");
  }
  // Widened to 64 bits so that the sum and products below cannot wrap.
  const std::uint64_t sample_size = frag.sample_size;
  const std::uint64_t fragment_size = frag.fragment_size;
  if (sample_size < fragment_size) return invalid_body("Fragment size exceeds sample size");
  // Division rounded up: 2500 bytes in fragments of 1000 give 3499 / 1000 = 3 fragments.
  if ((sample_size + fragment_size - 1) / fragment_size > kMaxFragmentsPerSample) {
    return invalid_body("Total fragment count exceeds the maximum allowed for a single sample");
  }
  if (sample_size > kMaxFragmentedSampleSize) {
    return invalid_body("Sample size exceeds the maximum allowed for a fragmented sample");
  }
  // Fragment numbers start at 1, so fragment 3 of size 1000 starts at byte 2000.
  const std::uint64_t start = fragment_size * (frag.fragment_starting_num - 1ull);
  if (start >= sample_size) return invalid_body("FragmentStartingNum exceeds sample_size");
  // The sample's last fragment may be short: from byte 2000 of 2500, one fragment of 1000 is
  // expected to hold 500.
  const std::uint64_t expected =
      std::min(sample_size - start, frag.fragments_in_submessage * fragment_size);
  // Up to three extra bytes are taken as padding to a multiple of 4.
  if (available > expected + 3) {
    return invalid_body(
        "Serialized data size exceeds the expected size based on fragments_in_submessage and "
        "fragment_size");
  }
  const std::uint64_t n = std::min<std::uint64_t>(expected, available);
  // Two claimed fragments of 1000 need at least 1001 bytes; 1000 would leave the second empty.
  // This also refuses an empty payload, and a claim that runs past the sample's last fragment.
  if (n <= (frag.fragments_in_submessage - 1ull) * fragment_size) {
    return invalid_body("Serialized data size is too small to reach the last claimed fragment");
  }
  return static_cast<std::size_t>(n);
}

}  // namespace

RtpsResult<DataFrag> DataFrag::read_from(const SubmessageHeader& header,
                                         const serialize::SharedBytes& body) {
  if (header.submessage_id != DATA && header.submessage_id != DATA_FRAG) {
    return rtps_fail(RtpsErrorCode::UnsupportedSubmessageType, "Unsupported RTPS submessage type");
  }
  BodyReader in(body.view(), header.is_little_endian());
  DataFrag out;
  read_data_head(in, out);
  out.fragment_starting_num = in.u32();
  out.fragments_in_submessage = in.u16();
  out.fragment_size = in.u16();
  out.sample_size = in.u32();
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!is_positive(out.writer_sn)) return invalid_writer_sn();

  auto after_qos =
      read_inline_qos_at(header, body.view(), out.octets_to_inline_qos, out.inline_qos);
  if (!after_qos) return tl::unexpected(std::move(after_qos.error()));
  const std::size_t p = *after_qos;
  // Avoids an unsigned wrap when the QoS end is not inside the body.
  const std::size_t available = p < body.size() ? body.size() - p : 0;
  auto length = checked_fragment_length(out, available);
  if (!length) return tl::unexpected(std::move(length.error()));
  // Unlike DATA, the slice leaves the padding out, since the true length is known.
  out.serialized_payload = body.slice(p, *length);
  return out;
}

std::size_t DataFrag::wire_size() const {
  // The 20 bytes of DATA's fixed fields plus 4 + 2 + 2 + 4 for the fragment fields.
  return data_wire_size(32, *this, serialized_payload.size());
}

void DataFrag::write_to(BodyWriter& out) const {
  // Writes 28 whatever offset was stored: the inline QoS starts at byte 32, counted from the end
  // of the offset field at byte 4.
  write_data_head(out, *this, 0, 28);
  out.u32(fragment_starting_num);
  out.u16(fragments_in_submessage);
  out.u16(fragment_size);
  out.u32(sample_size);
  write_data_tail(out, *this, serialized_payload.view());
}

}  // namespace zorvane::rtps::messages::submessages
