/*
 * Cuts a change's payload into numbered fragments and writes a message that carries a run of them.
 * data_frag_fragment_size settles the fragment size, fragments_per_message tells how many go into
 * one message, fragment_window turns a starting number and count into byte bounds, and
 * fragment_bytes fetches those bytes for create_data_frag_message. No state is shared, so the same
 * fragment size has to be used at each step, or the bytes sent will not match the numbers that
 * announce them.
 */
#include "rtps/messages/creation/data_frag.hpp"

#include <algorithm>

#include "rtps/messages/creation/creation_internal.hpp"

namespace zorvane::rtps::messages::creation {

namespace {

// With the 32 bytes of fixed fields, one fragment of this size gives a body of 65032 bytes, which
// still fits the 16-bit submessage length.
constexpr std::uint16_t kMaxFragmentSize = 65000;
// The DATA_FRAG's submessage header and fixed fields.
constexpr std::uint32_t kDataFragOverhead = 4 + 32;

}  // namespace

RtpsResult<void> create_data_frag_message(
    const entities::history::CacheChange& change, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::uint32_t fragment_starting_num, std::uint16_t fragments_in_submessage,
    std::uint16_t fragment_size, std::uint32_t sample_size, serialize::SharedBytes fragment,
    const std::optional<PiggybackHeartbeat>& heartbeat, const types::RtpsTime& timestamp,
    std::vector<std::uint8_t>& out) {
  out.clear();
  RtpsMessage message = addressed_message(change.writer_guid.prefix, destination);
  message.submessages.push_back(Submessage::from_body(submessages::InfoTimestamp{timestamp}));
  submessages::DataFrag frag;
  frag.reader_id = reader_id;
  frag.writer_id = writer_id;
  frag.writer_sn = change.sequence_number;
  frag.fragment_starting_num = fragment_starting_num;
  frag.fragments_in_submessage = fragments_in_submessage;
  frag.fragment_size = fragment_size;
  frag.sample_size = sample_size;
  frag.serialized_payload = std::move(fragment);
  Submessage submessage = Submessage::from_body(std::move(frag));
  // A length of 0 in the header means that the submessage runs to the end of the message, so a
  // reader would take a heartbeat behind it for fragment bytes. This is read before the move below
  // empties the submessage.
  const bool frag_ends_message = submessage.header.octets_to_next_header == 0;
  message.submessages.push_back(std::move(submessage));
  if (heartbeat && !frag_ends_message) {
    message.submessages.push_back(heartbeat_submessage(reader_id, writer_id, heartbeat->count,
                                                       heartbeat->first_sn, heartbeat->last_sn,
                                                       heartbeat->final, heartbeat->liveliness));
  }
  return message.write_to_buffer(out);
}

std::uint16_t data_frag_fragment_size(std::int64_t writer_fragment_size) {
  if (writer_fragment_size < 1 || writer_fragment_size > kMaxFragmentSize) return kMaxFragmentSize;
  return static_cast<std::uint16_t>(writer_fragment_size);
}

std::uint16_t fragments_per_message(std::uint32_t max_message_size, std::uint16_t fragment_size) {
  const std::uint32_t overhead = kTimedMessageSize + kDataFragOverhead;
  // Returning here keeps the unsigned subtraction below from wrapping and the division from
  // meeting a zero.
  if (fragment_size == 0 || max_message_size <= overhead) return 1;
  const std::uint32_t fit = (max_message_size - overhead) / fragment_size;
  // With 3500 bytes left and fragments of 1000, fit is 3; with fragments of 4000 it is 0 and is
  // raised to 1.
  return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(fit, 1, 0xffff));
}

std::optional<FragmentWindow> fragment_window(std::size_t sample_size, std::uint16_t fragment_size,
                                              std::uint32_t start, std::uint16_t count) {
  if (start == 0 || fragment_size == 0 || count == 0) return std::nullopt;
  // Fragment numbers start at 1. For 2500 bytes in fragments of 1000, start 3 and count 4 give
  // offset 2000 with 500 bytes left, so the window is cut to 1 fragment of 500 bytes. The product
  // is taken in 64 bits because it can exceed 32.
  const std::uint64_t offset = std::uint64_t{start - 1} * fragment_size;
  // An empty sample ends here too, so a window that is returned has at least one fragment and one
  // byte.
  if (offset >= sample_size) return std::nullopt;
  const std::uint64_t left = sample_size - offset;
  const std::uint64_t fragments_left = (left + fragment_size - 1) / fragment_size;
  FragmentWindow window;
  window.offset = static_cast<std::size_t>(offset);
  window.count = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, fragments_left));
  window.length = static_cast<std::size_t>(
      std::min<std::uint64_t>(left, std::uint64_t{window.count} * fragment_size));
  return window;
}

serialize::SharedBytes fragment_bytes(const entities::history::CacheChange& change,
                                      const FragmentWindow& window) {
  const auto& payload = change.data_payload;
  if (const auto* shared = std::get_if<entities::history::DataPayload::Shared>(&payload.value)) {
    return shared->slice(window.offset, window.length);
  }
  const auto bytes = payload.bytes();
  // Limiting the offset first keeps the subtraction for the length from wrapping; a window past
  // the end becomes an empty copy.
  const std::size_t offset = std::min(window.offset, bytes.size());
  const std::size_t length = std::min(window.length, bytes.size() - offset);
  return serialize::SharedBytes::copy_of(bytes.subspan(offset, length));
}

}  // namespace zorvane::rtps::messages::creation
