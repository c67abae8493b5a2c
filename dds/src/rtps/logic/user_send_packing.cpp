// Several DATA for one reader in one datagram: a writer that fell behind a reader catches up in
// few messages instead of one per change.

#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "rtps/messages/submessages/info_destination.hpp"
#include "rtps/messages/submessages/info_timestamp.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::logic {

namespace {

// What a HEARTBEAT submessage weighs with its header.
constexpr std::size_t kPackedHeartbeatSize = 4 + 28;

}  // namespace

RtpsResult<PackedData> pack_data_message(
    std::span<const entities::history::CacheChange* const> changes, const PackedTarget& target,
    std::uint32_t max_message_size,
    const std::optional<messages::creation::PiggybackHeartbeat>& heartbeat,
    std::vector<std::uint8_t>& buffer) {
  buffer.clear();
  PackedData packed;
  if (changes.empty()) return packed;
  messages::RtpsMessage message;
  message.guid_prefix = target.sender;
  message.submessages.push_back(
      messages::Submessage::from_body(messages::submessages::InfoDestination{target.destination}));
  std::size_t size = message.wire_size();
  const std::size_t reserve = heartbeat ? kPackedHeartbeatSize : 0;
  const types::RtpsTime now = types::RtpsTime::now();
  std::optional<types::RtpsTime> stamped;
  bool ends_message = false;
  for (const entities::history::CacheChange* change : changes) {
    const types::RtpsTime time = change->source_timestamp.value_or(now);
    messages::Submessage data = messages::creation::build_data_submessage(
        *change, target.reader_id, target.writer_id, true, std::nullopt);
    const std::size_t timestamp_size = stamped == time ? 0 : 4 + 8;
    const std::size_t data_size = 4 + data.body_wire_size();
    // The first DATA always goes, even alone over the maximum.
    if (packed.changes > 0 && size + timestamp_size + data_size + reserve > max_message_size) {
      break;
    }
    if (timestamp_size != 0) {
      message.submessages.push_back(
          messages::Submessage::from_body(messages::submessages::InfoTimestamp{time}));
      stamped = time;
    }
    ends_message = data.header.octets_to_next_header == 0;
    message.submessages.push_back(std::move(data));
    size += timestamp_size + data_size;
    ++packed.changes;
    if (ends_message) break;
  }
  if (heartbeat && packed.changes == changes.size() && !ends_message) {
    messages::submessages::Heartbeat body{target.reader_id, target.writer_id, heartbeat->first_sn,
                                          heartbeat->last_sn,
                                          static_cast<std::uint32_t>(heartbeat->count)};
    std::uint8_t flags = 0;
    if (heartbeat->final) flags |= messages::submessages::kFinalFlag;
    if (heartbeat->liveliness) flags |= messages::submessages::kLivelinessFlag;
    message.submessages.push_back(messages::Submessage::from_body(body, flags));
    packed.heartbeat = true;
  }
  if (auto written = message.write_to_buffer(buffer); !written) {
    buffer.clear();
    return tl::unexpected(std::move(written.error()));
  }
  return packed;
}

}  // namespace zorvane::rtps::logic
