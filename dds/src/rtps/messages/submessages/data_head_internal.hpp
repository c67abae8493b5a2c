#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtps/messages/submessages/body_reader_internal.hpp"
#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/inline_qos_wire.hpp"
#include "serialize/cdr/encapsulation.hpp"

namespace zorvane::rtps::messages::submessages {

// The fields DATA and DATA_FRAG start with: extra flags, octets_to_inline_qos, reader id,
// writer id, writer_sn.
template <class Record>
void read_data_head(BodyReader& in, Record& out) {
  out.extra_flags = in.u16();
  out.octets_to_inline_qos = in.u16();
  out.reader_id = in.entity_id();
  out.writer_id = in.entity_id();
  out.writer_sn = in.sequence_number();
}

template <class Record>
void write_data_head(BodyWriter& out, const Record& record, std::uint16_t extra_flags,
                     std::uint16_t octets_to_inline_qos) {
  out.u16(extra_flags);
  out.u16(octets_to_inline_qos);
  out.entity_id(record.reader_id);
  out.entity_id(record.writer_id);
  out.sequence_number(record.writer_sn);
}

// The body length: the fixed fields, the inline QoS when held, the payload and its padding.
template <class Record>
std::size_t data_wire_size(std::size_t fixed, const Record& record, std::size_t payload) {
  std::size_t size = fixed + payload + padding_after(payload);
  if (record.inline_qos) size += inline_qos_wire_size(*record.inline_qos);
  return size;
}

// A payload and its zero padding to a multiple of 4. With `count_padding` (a whole payload, not
// a fragment), a known encapsulation whose options count no padding gets the count of the zeros
// that follow in their two low bits, so that the reader can hand back exactly the bytes written.
inline void write_payload_padded(BodyWriter& out, std::span<const std::uint8_t> payload,
                                 bool count_padding) {
  const std::size_t padding = padding_after(payload.size());
  if (count_padding && padding != 0 && serialize::cdr::known_encapsulation(payload) &&
      (payload[3] & 0x3u) == 0) {
    out.bytes(payload.first(3));
    const std::uint8_t options = static_cast<std::uint8_t>(payload[3] | padding);
    out.bytes(std::span<const std::uint8_t>(&options, 1));
    out.bytes(payload.subspan(4));
  } else {
    out.bytes(payload);
  }
  out.zeros(padding);
}

// What follows the fixed fields: inline QoS when held, then the payload as
// `write_payload_padded` writes it.
template <class Record>
void write_data_tail(BodyWriter& out, const Record& record, std::span<const std::uint8_t> payload,
                     bool count_padding = false) {
  if (record.inline_qos) write_inline_qos(out, *record.inline_qos);
  write_payload_padded(out, payload, count_padding);
}

// Both refuse a writer_sn below 1, SEQUENCENUMBER_UNKNOWN included.
inline tl::unexpected<RtpsError> invalid_writer_sn() {
  return invalid_body("writerSN value should be strictly positive or not SEQUENCENUMBER_UNKNOWN");
}

}  // namespace zorvane::rtps::messages::submessages
