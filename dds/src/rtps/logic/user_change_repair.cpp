// The repair of the changes one reader asked for in its ACKNACK, on the sending task: what the
// history still holds goes again to that reader alone, everything else as a GAP.

#include <optional>
#include <utility>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_feedback_internal.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/creation/heartbeat.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::logic {

namespace {

// What a repair sends for one requested number: the change again, or (no change) a GAP.
struct RepairItem {
  types::SequenceNumber sn;
  entities::history::SharedCacheChange change;
};

struct RepairRequest {
  std::vector<RepairItem> items;
  // Asked-for changes the send pass has not reached yet (the credit held them back): the pass
  // sends them, not the repair.
  bool unsent = false;
};

// The items of `proxy`'s request, in its order; the request is consumed. The caller holds the
// lock of `history` (the writer cache) and the matched readers' lock, which guards `proxy`.
RepairRequest take_repair_items_locked(entities::writer::ReaderProxy& proxy,
                                       const entities::writer::WriterHistoryCache& history) {
  RepairRequest request;
  std::vector<RepairItem>& items = request.items;
  for (const types::SequenceNumber sn : proxy.requested_changes) {
    const auto found = history.changes().find(sn);
    // A number the history no longer holds (replaced or removed) is answered too: the
    // reader must not wait for it.
    if (sn <= proxy.irrelevant_up_to_sn || found == history.changes().end()) {
      items.push_back({sn, nullptr});
    } else if (sn <= proxy.acked_sn) {
      continue;
    } else if (irrelevant_to_reader(*found->second, proxy.irrelevant_up_to_sn)) {
      items.push_back({sn, nullptr});
    } else if (!(sn <= proxy.highest_sent_sn)) {
      request.unsent = true;
    } else {
      items.push_back({sn, found->second});
    }
  }
  proxy.requested_changes.clear();
  return request;
}

// The send pass again, for the changes the credit held back, now that the reader answered and
// its credit is renewed.
RtpsResult<void> resume_held_back(UserLogic& logic, entities::writer::StatefulWriter& writer,
                                  bool unsent) {
  if (!unsent) return {};
  auto cache = writer.writer_cache()->lock();
  return logic.send_new_change_locked(writer, *cache);
}

}  // namespace

RtpsResult<void> UserLogic::repair_changes(const entities::ports::AckNackResponse& command) {
  auto found = find_stateful_writer(command.writer_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  entities::writer::StatefulWriter& writer = **found;
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));

  RepairRequest request;
  std::vector<types::Locator> locators;
  types::SequenceNumber acked = types::SEQUENCENUMBER_UNKNOWN;
  bool reliable = false;
  std::optional<types::SequenceNumber> first_sn;
  std::optional<types::SequenceNumber> last_sn;
  {
    auto cache = writer.writer_cache()->lock();
    if (!cache->changes().empty()) {
      first_sn = cache->changes().begin()->first;
      last_sn = cache->changes().rbegin()->first;
    }
    const bool matched =
        writer.with_matched_reader(command.reader, [&](entities::writer::ReaderProxy& proxy) {
          request = take_repair_items_locked(proxy, *cache);
          locators = proxy.unicast_locator_list;
          acked = proxy.acked_sn;
          reliable = proxy.is_reliable();
        });
    if (!matched) return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "ReaderProxy not found");
  }
  // The items keep their changes alive; nothing below holds a writer lock.
  const std::vector<RepairItem>& items = request.items;
  if (items.empty()) return resume_held_back(*this, writer, request.unsent);

  const bool piggyback = reliable && !writer.disable_piggyback_heartbeat();
  const types::Guid writer_guid = writer.guid();
  const std::uint32_t max_message_size = writer.max_message_size();
  std::vector<types::SequenceNumber> gaps;
  {
    PooledBuffer buffer((*participant)->wire_buffer_pool());
    SendCreditTracker tracker(
        transport_->send_credit_hint(),
        is_builtin_entity(writer_guid.entity_id) ? nullptr : shared_send_credit_);
    for (const RepairItem& item : items) {
      if (!item.change) {
        gaps.push_back(item.sn);
        continue;
      }
      const entities::history::CacheChange& change = *item.change;
      if (!change.fragmented) {
        auto built = messages::creation::create_data_message(
            change, command.reader.prefix, command.reader.entity_id, writer_guid.entity_id,
            std::nullopt, true, std::nullopt, buffer.bytes);
        if (built) (void)send_to_locators(locators, buffer.bytes);
        continue;
      }
      // The HEARTBEAT behind the last fragment names the whole held range, so that the reader
      // gives up nothing it may still get.
      std::optional<messages::creation::PiggybackHeartbeat> heartbeat;
      if (piggyback && first_sn && last_sn) {
        heartbeat = messages::creation::PiggybackHeartbeat{
            static_cast<std::int32_t>(writer.heartbeat_count()), *first_sn, *last_sn, false, false};
      }
      const FragmentSends sends = send_fragments_within_credit(
          *this, tracker, **participant, change, change_fragment_batches(change, max_message_size),
          {command.reader.prefix, command.reader.entity_id, writer_guid.entity_id, locators},
          reliable, heartbeat, buffer.bytes);
      if (sends.heartbeat) writer.increment_heartbeat_count();
    }
  }
  if (auto sent = send_repair_gaps(*this, writer_guid, command.reader, locators, std::move(gaps),
                                   max_message_size);
      !sent) {
    return sent;
  }
  // The reader tells at once what it still lacks: a request beyond one ACKNACK's window is
  // answered next, not a heartbeat period later.
  if (reliable && first_sn && last_sn) {
    auto message = messages::creation::create_heartbeat_message(
        writer_guid.prefix, command.reader, static_cast<std::int32_t>(writer.heartbeat_count()),
        command.reader.entity_id, writer_guid.entity_id, *first_sn, *last_sn, *last_sn <= acked,
        false);
    if (message && send_to_locators(locators, message->view())) writer.increment_heartbeat_count();
    if (*last_sn > acked) writer.schedule_heartbeat(kRepairFollowUpDelay, kRepairFollowUpDelay);
  }
  return resume_held_back(*this, writer, request.unsent);
}

}  // namespace zorvane::rtps::logic
