// The HEARTBEATs the sending task sends for local reliable writers: to one newly matched
// reader, and the periodic one while something is unacknowledged.

#include <algorithm>
#include <utility>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/creation/heartbeat.hpp"

namespace zorvane::rtps::logic {

namespace {

// A remote participant that lacks acknowledgements, with the locators of its first reader.
struct BeatTarget {
  types::GuidPrefix participant;
  std::vector<types::Locator> locators;
};

}  // namespace

// Errors go back to the caller only for an unknown writer or reader; a best-effort reader, or a
// preemptive request that is no longer needed, counts as success with nothing sent.
RtpsResult<void> UserLogic::send_reader_heartbeat(const entities::ports::ReaderHeartbeat& command) {
  auto found = find_stateful_writer(command.writer_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  entities::writer::StatefulWriter& writer = **found;
  // The cache lock comes before the matched readers are looked at, the order the send passes use
  // too; it stays held through the send.
  auto cache = writer.writer_cache()->lock();
  const auto proxy = writer.matched_reader_lookup(command.reader);
  if (!proxy) {
    return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "Matched remote entity not found");
  }
  if (!proxy->is_reliable()) return {};
  // A reader already marked by an earlier HEARTBEAT, such as one piggy-backed on data, needs no
  // preemptive one.
  if (command.preemptive == 1 && proxy->heartbeat_sent) return {};
  return send_heartbeat_to_reader_locked(writer, *proxy, command.preemptive == 1, *cache);
}

RtpsResult<void> UserLogic::send_writer_heartbeat(const entities::ports::WriterHeartbeat& command) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const auto endpoint = (*participant)->local_endpoints().writer(command.writer_id);
  if (!endpoint) return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found");
  // Borrowed from `endpoint`, which has to stay in scope as long as `writer` is used.
  auto* writer = dynamic_cast<entities::writer::StatefulWriter*>(endpoint.get());
  if (!writer) return rtps_fail(RtpsErrorCode::DowncastError, "Not a stateful writer");
  // Everything acknowledged: the timer stops and the readers hear nothing more.
  if (writer->cancel_heartbeat_if_all_acked()) return {};

  auto cache = writer->writer_cache()->lock();
  const auto& changes = cache->changes();
  // An empty cache has no first or last change to announce, and begin() and rbegin() below must
  // not be dereferenced.
  if (changes.empty()) return {};
  const types::SequenceNumber first = changes.begin()->first;
  const types::SequenceNumber last = changes.rbegin()->first;
  std::vector<BeatTarget> targets;
  // Targets are copied out here so that the sends run after the matched readers are released.
  writer->with_matched_readers([&](std::vector<entities::writer::ReaderProxy>& proxies) {
    for (const entities::writer::ReaderProxy& proxy : proxies) {
      // With changes 5 to 9 cached, a reader that acknowledged 7 is behind and one that
      // acknowledged 9 is skipped.
      if (!proxy.is_reliable() || !(last > proxy.acked_sn)) continue;
      const types::GuidPrefix& prefix = proxy.remote_reader_guid.prefix;
      const bool known = std::any_of(targets.begin(), targets.end(),
                                     [&](const BeatTarget& t) { return t.participant == prefix; });
      if (!known) targets.push_back({prefix, proxy.unicast_locator_list});
    }
  });
  if (targets.empty()) return {};
  const types::Guid writer_guid = writer->guid();
  // Read once, so every participant gets the same count in this round; it is raised after the
  // loop, even when a send failed.
  const auto count = static_cast<std::int32_t>(writer->heartbeat_count());
  // One HEARTBEAT per participant, addressed to all its readers of the writer at once.
  for (const BeatTarget& target : targets) {
    // The first false leaves Final clear, which obliges the readers to answer.
    auto message = messages::creation::create_heartbeat_message(
        writer_guid.prefix, types::Guid{target.participant, types::EntityId{}}, count,
        types::EntityId{}, writer_guid.entity_id, first, last, false, false);
    // A failed send is dropped, and the remaining participants still get theirs.
    if (message) (void)send_to_locators(target.locators, message->view());
  }
  writer->increment_heartbeat_count();
  return {};
}

}  // namespace zorvane::rtps::logic
