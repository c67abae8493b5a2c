// The fragments of one change: how they are cut into DATA_FRAG submessages and sent.

#include <algorithm>
#include <utility>

#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data_frag.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::logic {

// The quotient is rounded down and then clamped: 65000 over 1300 gives 50, and 1000 over 1500
// gives 0, raised to 1. The upper bound matters because send_fragment_batches narrows the count to
// 16 bits.
std::uint32_t fragments_per_data_frag(std::uint32_t max_message_size, std::uint32_t fragment_size) {
  if (fragment_size == 0) return 1;
  return std::clamp<std::uint32_t>(max_message_size / fragment_size, 1, 0xffff);
}

std::vector<FragmentBatch> change_fragment_batches(const entities::history::CacheChange& change,
                                                   std::uint32_t max_message_size) {
  std::vector<FragmentBatch> batches;
  if (!change.fragmented || change.total_fragments == 0) return batches;
  // Uses the same data_frag_fragment_size as the sending side, so the batches are sized by the
  // fragments that really go out.
  const std::uint32_t per_batch = fragments_per_data_frag(
      max_message_size, messages::creation::data_frag_fragment_size(change.fragment_size));
  const std::uint32_t total = change.total_fragments;
  batches.reserve((total + per_batch - 1) / per_batch);
  // Fragment numbers start at 1. With 10 fragments and 4 per batch this yields 1 to 4, 5 to 8, and
  // 9 to 10 with marker 1. Leaving at the last batch, before first is advanced, keeps first from
  // wrapping when total is near the 32-bit maximum.
  for (std::uint32_t first = 1; first <= total;) {
    const std::uint32_t count = std::min(per_batch, total - first + 1);
    const bool last = total - first + 1 == count;
    batches.push_back({first, count, static_cast<std::uint8_t>(last ? 1 : 0)});
    if (last) break;
    first += count;
  }
  return batches;
}

FragmentSends send_fragment_batches(
    const UserLogic& logic, const entities::history::CacheChange& change,
    std::span<const FragmentBatch> batches, const FragmentTarget& target,
    const std::optional<messages::creation::PiggybackHeartbeat>& heartbeat,
    std::vector<std::uint8_t>& buffer) {
  FragmentSends sends;
  const std::uint16_t fragment_size =
      messages::creation::data_frag_fragment_size(change.fragment_size);
  const std::size_t sample_size = change.data_payload.size();
  // One time for the whole sample: the reader takes the source time of the sample from it.
  const types::RtpsTime timestamp = change.source_timestamp.value_or(types::RtpsTime::now());
  for (const FragmentBatch& batch : batches) {
    const auto count = static_cast<std::uint16_t>(batch.fragment_count);
    // The count is tested after narrowing, so one that is a multiple of 65536 is skipped as well.
    if (batch.first_fragment == 0 || count == 0 || batch.first_fragment > change.total_fragments) {
      continue;
    }
    const auto window = messages::creation::fragment_window(sample_size, fragment_size,
                                                            batch.first_fragment, count);
    if (!window) continue;
    // The HEARTBEAT depends on its batch: if the marked one is skipped or its send fails, no other
    // carries it, and sends.heartbeat stays false to tell the caller so.
    const bool with_heartbeat = heartbeat && batch.marker == 1;
    auto built = messages::creation::create_data_frag_message(
        change, target.destination, target.reader_id, target.writer_id, batch.first_fragment,
        window->count, fragment_size, static_cast<std::uint32_t>(sample_size),
        messages::creation::fragment_bytes(change, *window),
        with_heartbeat ? heartbeat : std::nullopt, timestamp, buffer);
    if (!built) continue;
    // Every message is built in the same buffer, so each has to be sent before the next is built.
    if (!logic.send_to_locators(target.locators, buffer)) continue;
    sends.any = true;
    if (with_heartbeat) sends.heartbeat = true;
  }
  return sends;
}

FragmentSends send_fragments_within_credit(
    const UserLogic& logic, SendCreditTracker& tracker,
    const entities::participant::RtpsParticipant& participant,
    const entities::history::CacheChange& change, std::vector<FragmentBatch> batches,
    const FragmentTarget& target, bool reliable,
    const std::optional<messages::creation::PiggybackHeartbeat>& heartbeat,
    std::vector<std::uint8_t>& buffer) {
  if (!reliable) return send_fragment_batches(logic, change, batches, target, std::nullopt, buffer);
  const auto credit = tracker.available(participant, target.destination, true);
  // The number of locators actually chosen goes into the selection along with the payload size, so
  // the cost can reflect sending each batch to several destinations.
  const auto destinations = logic.choose_destination_locators(target.locators).size();
  FragmentSelection selection = select_fragment_batches(
      batches, messages::creation::data_frag_fragment_size(change.fragment_size),
      change.data_payload.size(), destinations, credit.credit, credit.nothing_sent_yet,
      heartbeat.has_value());
  // The credit is charged for the whole selection before anything is sent, and is not refunded
  // here when a batch cannot be built or sent.
  tracker.consume(target.destination, selection.total_bytes, true);
  const bool cut = selection.batches.size() < batches.size();
  // The change that spends the credit asks for the answer that gives it back.
  std::optional<messages::creation::PiggybackHeartbeat> asking = heartbeat;
  // Changes only the local copy; the caller's heartbeat keeps its Final flag. With no heartbeat
  // there is nothing to ask with.
  if (cut && asking) asking->final = false;
  FragmentSends sends =
      send_fragment_batches(logic, change, selection.batches, target, asking, buffer);
  sends.cut = cut;
  // Of 3 batches, 2 selected gives cut alone and 0 selected gives both flags. A change without
  // batches sets neither, so none_allowed means held back by credit, not nothing to send.
  sends.none_allowed = selection.batches.empty() && !batches.empty();
  return sends;
}

}  // namespace zorvane::rtps::logic
