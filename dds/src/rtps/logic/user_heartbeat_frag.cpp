// HEARTBEAT_FRAG of remote writers: a reliable reader that has part of the sample asks at once
// for the fragments it lacks of those the writer announced.

#include <utility>
#include <vector>

#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/nack_frag_retry.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_reception_internal.hpp"
#include "rtps/messages/submessages/heartbeat_frag.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> UserLogic::handle_heartbeat_frag(
    const MessageHeader& header, const messages::submessages::HeartbeatFrag& heartbeat) {
  const types::Guid writer{header.guid_prefix, heartbeat.writer_id};
  auto found = find_readers(writer, heartbeat.reader_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  const ScopedReaders readers(std::move(*found));
  for (auto* reader : reliable_readers_of(readers, writer)) {
    NackFragRequest request;
    reader->with_matched_writer(writer, [&](entities::reader::WriterProxy& proxy) {
      const auto last = proxy.last_heartbeat_frag_count();
      if (last && static_cast<std::uint32_t>(*last) >= heartbeat.count) return;
      proxy.record_heartbeat_frag(static_cast<std::int32_t>(heartbeat.count));
      proxy.record_last_fragment(heartbeat.writer_sn, heartbeat.last_fragment_num);
      // The writer announces fragments up to its last one only: those above may still be on
      // their way.
      request = build_nack_frag_request(proxy, reader->guid(), heartbeat.writer_sn,
                                        heartbeat.last_fragment_num);
    });
    for (const auto& message : request.messages) {
      if (auto sent = send_to_locators(request.locators, message.view()); !sent) return sent;
    }
  }
  return {};
}

}  // namespace zorvane::rtps::logic
