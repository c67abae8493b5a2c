// The XCDR1 and XCDR2 bodies of the participant message.

#include <algorithm>

#include "builtin/topic/participant_message_data.hpp"
#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace zorvane::serialize::cdr {

using zorvane::builtin::topic::ParticipantMessageData;

namespace {

// Shared by both encodings, which agree on these 16 octets: single octets need neither alignment
// nor byte swapping, so the count that follows is already aligned to 4.
void write_identity(const ParticipantMessageData& value, CdrWriter& w) {
  write_octet_array(w, value.participant_guid_prefix);
  write_octet_array(w, value.kind.value);
}

}  // namespace

// The identity is already in the writer when the sequence is refused, so the caller must discard
// the writer on failure.
SerializeResult<void> serialize_xcdr1(const ParticipantMessageData& value, Xcdr1Writer& w) {
  write_identity(value, w);
  return write_octet_sequence(w, value.data);
}

SerializeResult<void> serialize_xcdr2(const ParticipantMessageData& value, Xcdr2Writer& w) {
  // The count check comes first so that a failure leaves no half-written object.
  if (auto fits = check_sequence_length(value.data.size()); !fits) return fits;
  // The object's size is unknown until its members are written, so the slot is reserved first and
  // filled in by `finish_dheader`. Three data octets give 12 + 4 + 4 + 3 = 23.
  const std::size_t dheader = w.reserve_dheader();
  write_identity(value, w);
  if (auto written = write_octet_sequence(w, value.data); !written) return written;
  w.finish_dheader(dheader);
  return {};
}

// This body carries no size of its own, so a short input shows up only as a failed read of the
// member it cuts off.
template <>
SerializeResult<ParticipantMessageData> deserialize_xcdr1<ParticipantMessageData>(Xcdr1Reader& in) {
  ParticipantMessageData value;
  auto prefix = in.read_octet_array<12>();
  if (!prefix) return tl::unexpected(prefix.error());
  std::copy(prefix->begin(), prefix->end(), value.participant_guid_prefix.begin());
  auto kind = in.read_octet_array<4>();
  if (!kind) return tl::unexpected(kind.error());
  value.kind.value = *kind;
  auto count = in.read_u32();
  if (!count) return tl::unexpected(count.error());
  // `read_octets` checks the count against the remaining input before copying.
  auto data = in.read_octets(*count);
  if (!data) return tl::unexpected(data.error());
  value.data = std::move(*data);
  return value;
}

// Before each member the position is checked against the DHEADER's end, so a short object fails
// with the missing field's name instead of taking octets that lie behind it. A failure leaves the
// reader wherever it stopped; a caller that wants to try another layout must start from a fresh
// copy, as `MessageCodec::read_xcdr2` does.
template <>
SerializeResult<ParticipantMessageData> deserialize_xcdr2<ParticipantMessageData>(Xcdr2Reader& r) {
  auto header = r.read_dheader();
  if (!header) return tl::unexpected(header.error());
  ParticipantMessageData value;
  if (auto present = r.check_member_present(*header, "participant_guid_prefix"); !present) {
    return tl::unexpected(present.error());
  }
  auto prefix = r.read_octet_array<12>();
  if (!prefix) return tl::unexpected(prefix.error());
  std::copy(prefix->begin(), prefix->end(), value.participant_guid_prefix.begin());
  if (auto present = r.check_member_present(*header, "kind"); !present) {
    return tl::unexpected(present.error());
  }
  auto kind = r.read_octet_array<4>();
  if (!kind) return tl::unexpected(kind.error());
  value.kind.value = *kind;
  if (auto present = r.check_member_present(*header, "data"); !present) {
    return tl::unexpected(present.error());
  }
  auto data = r.read_octet_sequence();
  if (!data) return tl::unexpected(data.error());
  value.data = std::move(*data);
  // Runs after the last member because it compares the final position with the announced end:
  // octets left over are skipped, and members that ran past the end turn the whole result into an
  // error.
  if (auto end = r.finish_dheader(*header); !end) return tl::unexpected(end.error());
  return value;
}

}  // namespace zorvane::serialize::cdr
