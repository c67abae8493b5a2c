/*
 * Reads and writes DATA bodies. Reading goes from the fixed fields to the inline QoS, whose end
 * tells where the payload starts, and then checks the flags against the status info found there.
 * Writing puts out the head and then the tail, with either the stored payload or one the caller
 * passes in.
 */
#include "rtps/messages/submessages/data.hpp"

#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/messages/submessages/data_head_internal.hpp"

namespace zorvane::rtps::messages::submessages {

namespace {

using zorvane::builtin::parameter_list::ParameterId;
using zorvane::builtin::parameter_list::pid;

// Bits of the last status info byte; they may be combined.
constexpr std::uint8_t kStatusDisposed = 0x1;
constexpr std::uint8_t kStatusUnregistered = 0x2;
constexpr std::uint8_t kStatusFiltered = 0x4;

// The low three bits of a 4-byte PID_STATUS_INFO value; 0 when there is none.
std::uint8_t status_bits(const std::optional<InlineQos>& qos) {
  if (!qos) return 0;
  const InlineQosParameter* status = qos->find(pid(ParameterId::PID_STATUS_INFO));
  // A value of any other length counts as no status, so a K submessage carrying one is refused.
  if (status == nullptr || status->value.size() != 4) return 0;
  // The flags sit in the last byte whatever the E flag says: bytes 0, 0, 0, 3 mean disposed and
  // unregistered.
  return status->value[3] & 0x7;
}

tl::unexpected<RtpsError> invalid_header(const char* text) {
  return rtps_fail(RtpsErrorCode::InvalidSubmessageHeader, text);
}

}  // namespace

RtpsResult<Data> Data::read_from(const SubmessageHeader& header,
                                 const serialize::SharedBytes& body) {
  if (header.submessage_id != DATA) {
    return rtps_fail(RtpsErrorCode::UnsupportedSubmessageType, "Unsupported RTPS submessage type");
  }
  const bool has_data = header.has_flag(kDataFlag);
  const bool has_key = header.has_flag(kKeyFlag);
  if (has_data && has_key) return invalid_header("DataFlag and KeyFlag cannot be set together");

  BodyReader in(body.view(), header.is_little_endian());
  Data out;
  read_data_head(in, out);
  // Must precede the number check: a writer_sn cut short reads as zero and would be reported as
  // invalid instead of ended early.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  if (!is_positive(out.writer_sn)) return invalid_writer_sn();

  auto after_qos =
      read_inline_qos_at(header, body.view(), out.octets_to_inline_qos, out.inline_qos);
  if (!after_qos) return tl::unexpected(std::move(after_qos.error()));
  const std::size_t p = *after_qos;
  // With neither D nor K the payload stays empty, even if bytes follow the inline QoS.
  if (has_data || has_key) out.serialized_payload = body.slice_from(p);

  // D with a dispose or unregister status is a farewell that still carries the sample (flags
  // 0x07 from some peers): taken as it stands.
  const std::uint8_t status = status_bits(out.inline_qos);
  if (has_key && (status & (kStatusDisposed | kStatusUnregistered | kStatusFiltered)) == 0) {
    return invalid_header("KeyFlag set without dispose/unregister/filtered StatusInfo");
  }
  return out;
}

std::size_t Data::wire_size() const { return wire_size(serialized_payload.view()); }

void Data::write_to(BodyWriter& out) const { write_to(out, serialized_payload.view()); }

std::size_t Data::wire_size(std::span<const std::uint8_t> payload) const {
  // 20 is 2 + 2 for the flags and offset, 4 + 4 for the entity ids and 8 for writer_sn. Size the
  // region with the same payload that `write_to` will get.
  return data_wire_size(20, *this, payload.size());
}

void Data::write_to(BodyWriter& out, std::span<const std::uint8_t> payload) const {
  write_data_head(out, *this, extra_flags, octets_to_inline_qos);
  write_data_tail(out, *this, payload, true);
}

// Passes the same `true` as `Data::write_to`; the two must stay in step for their bytes to agree.
void write_data_payload(BodyWriter& out, std::span<const std::uint8_t> payload) {
  write_payload_padded(out, payload, true);
}

}  // namespace zorvane::rtps::messages::submessages
