#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/inline_qos_wire.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// Largest sample and most fragments a fragmented sample may claim; a reassembly buffer is
// sized from these, so they bound what one remote writer can make a reader allocate.
inline constexpr std::uint32_t kMaxFragmentedSampleSize = 32u << 20;
inline constexpr std::uint64_t kMaxFragmentsPerSample = 1u << 20;

// Fragments fragment_starting_num .. + fragments_in_submessage - 1 of one change of sample_size
// bytes cut into fragment_size pieces. Received fragment bytes are a slice of the message.
struct DataFrag {
  std::uint16_t extra_flags = 0;
  std::uint16_t octets_to_inline_qos = 28;
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber writer_sn;
  std::uint32_t fragment_starting_num = 0;
  std::uint16_t fragments_in_submessage = 0;
  std::uint16_t fragment_size = 0;
  std::uint32_t sample_size = 0;
  std::optional<InlineQos> inline_qos;
  serialize::SharedBytes serialized_payload;

  static constexpr std::uint8_t kId = DATA_FRAG;

  // Checks the numbering against the sizes and the limits above; the fragment bytes are cut to
  // what the claimed fragments hold (up to 3 bytes of padding tolerated).
  static RtpsResult<DataFrag> read_from(const SubmessageHeader& header,
                                        const serialize::SharedBytes& body);
  // 32, the inline QoS when held, the fragment bytes, padding to a multiple of 4.
  std::size_t wire_size() const;
  // Always writes extra_flags 0 and octets_to_inline_qos 28.
  void write_to(BodyWriter& out) const;

  friend bool operator==(const DataFrag&, const DataFrag&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
