// Several DATA for one reader in one datagram: a writer that fell behind a reader catches up in
// few messages instead of one per change.

#include "common/small_vector.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "rtps/messages/submessages/info_destination.hpp"
#include "rtps/messages/submessages/info_timestamp.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::logic {

namespace {

// What the header with INFO_DST, an INFO_TS and a HEARTBEAT weigh with their submessage headers.
constexpr std::size_t kAddressedSize = messages::kRtpsHeaderSize + 4 + 12;
constexpr std::size_t kTimestampSize = 4 + 8;
constexpr std::size_t kPackedHeartbeatSize = 4 + 28;
// The DATAs of a message kept on the stack; a longer run (a writer catching up) spills.
constexpr std::size_t kInlineData = 16;

}  // namespace

// Sized first, then written in place: a message record, and a shared copy of each owned
// payload it would hold, cost more per change than a second look at the change.
RtpsResult<PackedData> pack_data_message(
    std::span<const entities::history::CacheChange* const> changes, const PackedTarget& target,
    std::uint32_t max_message_size,
    const std::optional<messages::creation::PiggybackHeartbeat>& heartbeat,
    std::vector<std::uint8_t>& buffer) {
  using messages::creation::DirectData;
  buffer.clear();
  PackedData packed;
  if (changes.empty()) return packed;
  std::size_t size = kAddressedSize;
  const std::size_t reserve = heartbeat ? kPackedHeartbeatSize : 0;
  const types::RtpsTime now = types::RtpsTime::now();
  std::optional<types::RtpsTime> stamped;
  bool ends_message = false;
  // Each DATA built once: sized here, written below.
  common::SmallVector<DirectData, kInlineData> datas;
  for (const entities::history::CacheChange* change : changes) {
    const types::RtpsTime time = change->source_timestamp.value_or(now);
    const DirectData& data = datas.emplace_back(*change, target.reader_id, target.writer_id, true);
    const std::size_t body_size = data.wire_size();
    const std::size_t timestamp_size = stamped == time ? 0 : kTimestampSize;
    const std::size_t data_size = 4 + body_size;
    // The first DATA always goes, even alone over the maximum.
    if (packed.changes > 0 && size + timestamp_size + data_size + reserve > max_message_size) {
      break;
    }
    stamped = time;
    // A DATA too long for a submessage length runs to the end of its message.
    ends_message = body_size > 0xffff;
    size += timestamp_size + data_size;
    ++packed.changes;
    if (ends_message) break;
  }
  packed.heartbeat = heartbeat && packed.changes == changes.size() && !ends_message;
  if (packed.heartbeat) size += kPackedHeartbeatSize;

  messages::DirectMessage message(buffer, size, target.sender);
  message.add(messages::submessages::InfoDestination{target.destination});
  // The same choice of INFO_TS as above, the first DATA always behind one.
  types::RtpsTime last_time{};
  for (std::size_t i = 0; i < packed.changes; ++i) {
    const entities::history::CacheChange* change = changes[i];
    const types::RtpsTime time = change->source_timestamp.value_or(now);
    if (i == 0 || time != last_time) {
      message.add(messages::submessages::InfoTimestamp{time});
      last_time = time;
    }
    message.add(datas[i], datas[i].flags());
  }
  if (packed.heartbeat) {
    messages::submessages::Heartbeat body{target.reader_id, target.writer_id, heartbeat->first_sn,
                                          heartbeat->last_sn,
                                          static_cast<std::uint32_t>(heartbeat->count)};
    std::uint8_t flags = 0;
    if (heartbeat->final) flags |= messages::submessages::kFinalFlag;
    if (heartbeat->liveliness) flags |= messages::submessages::kLivelinessFlag;
    message.add(body, flags);
  }
  if (auto written = message.finish(); !written) return tl::unexpected(std::move(written.error()));
  return packed;
}

}  // namespace zorvane::rtps::logic
