/*
 * Asks a writer repeatedly for the missing fragments of a sample. schedule_nack_frag_retry() arms
 * a one-shot timer whose callback runs a round and, while fragments are missing and retries are
 * left, schedules the next with a count lowered by one. A round builds its messages through the
 * writer's proxy and sends them afterwards through the user logic.
 */
#include "rtps/logic/nack_frag_retry.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/participant_services.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/creation/nack_frag.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::logic {

// With the reader gone, the key carries a default entity id; the round that fires under it finds
// no reader and stops.
utils::timer::TimerKey nack_frag_retry_key(const NackFragRetry& retry) {
  const auto reader = retry.reader.lock();
  const types::EntityId reader_id = reader ? reader->guid().entity_id : types::EntityId{};
  return utils::timer::TimerKey::entity_guid_sequence(reader_id, retry.writer, retry.sn);
}

void schedule_nack_frag_retry(const NackFragRetry& retry, std::chrono::nanoseconds delay) {
  const auto participant = retry.participant.lock();
  if (!participant) return;
  const auto timers = participant->services()->timer_service();
  if (!timers) return;
  const auto key = nack_frag_retry_key(retry);
  if (retry.armed && !retry.armed->arm(key, common::clock().monotonic(), delay)) return;
  // The key is captured rather than worked out again, so that fired() clears the very record arm()
  // made even if the reader has gone since. The captured retry holds its participant and reader
  // weakly.
  auto callback = utils::timer::make_timer_callback([retry, key] {
    // Cleared first: the next round, or a HEARTBEAT from here on, arms the key again, which
    // the timer service applies once this one-shot timer is gone.
    if (retry.armed) retry.armed->fired(key);
    // The round runs before the count is checked, so the last one is still sent: `retries_left` of
    // 2 gives at most three rounds.
    if (!run_nack_frag_round(retry) || retry.retries_left == 0) return;
    NackFragRetry next = retry;
    --next.retries_left;
    schedule_nack_frag_retry(next, next.retry_delay);
  });
  // The timer service keeps a pending round of the same key.
  timers->add(key, delay, std::move(callback), false);
}

bool run_nack_frag_round(const NackFragRetry& retry) {
  const auto participant = retry.participant.lock();
  const auto reader = retry.reader.lock();
  if (!participant || !reader) return false;
  // `missing` starts false, so if no proxy is visited the round reports that nothing is left to
  // ask for, which ends the retries.
  NackFragRequest request;
  reader->with_matched_writer(retry.writer, [&](entities::reader::WriterProxy& proxy) {
    request = build_nack_frag_request(proxy, reader->guid(), retry.sn);
  });
  // A request that could not be built is tried again next round.
  if (!request.missing) return false;
  // Sent outside the proxy callback, from the request's own messages and locators.
  if (const auto logic = user_logic_of(*participant)) {
    for (const auto& message : request.messages) {
      (void)logic->send_to_locators(request.locators, message.view());
    }
  }
  return true;
}

NackFragRequest build_nack_frag_request(entities::reader::WriterProxy& proxy,
                                        const types::Guid& reader, types::SequenceNumber sn,
                                        std::uint32_t up_to) {
  NackFragRequest request;
  std::vector<std::uint32_t> missing = proxy.missing_fragments(sn, up_to);
  if (missing.empty()) return request;
  request.missing = true;
  const types::Guid& writer = proxy.remote_writer_guid();
  // Counts continue from the last one used. With a count of 4, `first` is 5; if the messages use
  // 5, 6 and 7, `next_count` is 8 and the proxy's count rises by 3 to 7.
  const auto first = static_cast<std::int32_t>(proxy.nack_frag_count() + 1);
  auto built = messages::creation::create_nack_frag_messages(reader.prefix, writer.prefix,
                                                             reader.entity_id, writer.entity_id, sn,
                                                             std::move(missing), first);
  // `missing` stays true and the proxy's count is unchanged, so a later round starts from the same
  // number.
  if (!built) return request;
  proxy.add_nack_frag_count(static_cast<std::uint32_t>(built->next_count - first));
  request.messages = std::move(built->messages);
  request.locators = proxy.unicast_locator_list();
  return request;
}

}  // namespace zorvane::rtps::logic
