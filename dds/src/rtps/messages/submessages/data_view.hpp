#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rtps/messages/submessages/submessage_header.hpp"
#include "types/entity_id.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// An inline QoS list read where it stands in the received bytes: the list up to and including
// its sentinel, in the submessage's byte order. Made only by `DataView::read_from`, which
// checked that the list is well formed.
class InlineQosView {
 public:
  InlineQosView(std::span<const std::uint8_t> list, bool little_endian)
      : list_(list), little_endian_(little_endian) {}

  // The value (its declared length) of the first parameter with wire id `pid`, pads passed
  // over; none when the list has no such parameter. Answers what `InlineQos::find` gives for
  // the record of the same list.
  std::optional<std::span<const std::uint8_t>> find(std::uint16_t pid) const;

  std::span<const std::uint8_t> bytes() const { return list_; }
  bool little_endian() const { return little_endian_; }

 private:
  std::span<const std::uint8_t> list_;
  bool little_endian_;
};

// The length of the inline QoS list at the start of `bytes` up to and including its
// sentinel's length field (what `InlineQos::consumed` holds), or none for a list the record's
// reader refuses: cut short, without sentinel, or with more than 100 parameters.
std::optional<std::size_t> inline_qos_extent(std::span<const std::uint8_t> bytes,
                                             bool little_endian);

// A DATA body viewed in place, for the receive road that acts on each submessage as it reads
// it: the fields of `Data` without making its record, the inline QoS and payload as spans of
// the received bytes (valid while they are).
struct DataView {
  std::uint16_t extra_flags = 0;
  std::uint16_t octets_to_inline_qos = 0;
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber writer_sn;
  std::optional<InlineQosView> inline_qos;
  std::span<const std::uint8_t> serialized_payload;

  // Refuses exactly the bodies `Data::read_from` refuses (false, `out` then unspecified);
  // otherwise the same fields, list and payload bytes as its record.
  static bool read_from(const SubmessageHeader& header, std::span<const std::uint8_t> body,
                        DataView& out);
};

}  // namespace zorvane::rtps::messages::submessages
