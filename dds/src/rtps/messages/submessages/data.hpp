#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/inline_qos_wire.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// One change of a writer: its number, the optional inline QoS (Q), and the serialized data (D)
// or key (K). The payload starts with its own encapsulation header and, when received, is a
// slice of the message buffer (it may carry the sender's padding).
struct Data {
  std::uint16_t extra_flags = 0;
  std::uint16_t octets_to_inline_qos = 16;
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber writer_sn;
  std::optional<InlineQos> inline_qos;
  serialize::SharedBytes serialized_payload;

  static constexpr std::uint8_t kId = DATA;

  // Refuses D with K (before reading anything), a writer_sn below 1, an inline QoS list without
  // its sentinel, and K without a dispose, unregister or filtered status info. D with any status
  // info is taken.
  static RtpsResult<Data> read_from(const SubmessageHeader& header,
                                    const serialize::SharedBytes& body);
  // 20, the inline QoS when held, the payload, padding to a multiple of 4.
  std::size_t wire_size() const;
  // Writes extra_flags and octets_to_inline_qos as stored.
  void write_to(BodyWriter& out) const;
  // Both with `payload` in place of `serialized_payload`: a writer sends a change's own bytes
  // without first making a shared copy of them.
  std::size_t wire_size(std::span<const std::uint8_t> payload) const;
  void write_to(BodyWriter& out, std::span<const std::uint8_t> payload) const;

  friend bool operator==(const Data&, const Data&) = default;
};

// The part of a DATA body after its inline QoS as `Data::write_to` writes it for `payload`: for
// a writer that writes the fields before it straight from what it sends.
void write_data_payload(BodyWriter& out, std::span<const std::uint8_t> payload);

}  // namespace zorvane::rtps::messages::submessages
