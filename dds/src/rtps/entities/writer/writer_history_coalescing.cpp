// Bursts of writes of a stateful user writer: one send pass for the changes that came close
// together, so that what one reader lacks shares datagrams.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/messages/creation/data.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::writer {

namespace {

// The steady clock, not the replaceable one: this only paces sending, and a test's frozen clock
// must not turn every write into a burst.
using SteadyClock = std::chrono::steady_clock;

// The flush of one writer's burst; writers have one each.
constexpr std::uint8_t kBurstFlushTimer = 20;

// What a packed DATA message holds besides its DATA: the header, INFO_DST and the HEARTBEAT
// that may end it.
constexpr std::size_t kPackedMessageRoom = 20 + 16 + 32;

using Flush = std::shared_ptr<WriterHistoryCache::BurstFlush>;

std::int64_t ticks(SteadyClock::time_point t) { return t.time_since_epoch().count(); }

// When the waiting changes are due: kBurstFlush after the latest write, at most kBurstFlushBound
// after the oldest.
SteadyClock::time_point flush_due(const WriterHistoryCache::BurstFlush& flush,
                                  std::int64_t oldest) {
  const auto at = [](std::int64_t t) { return SteadyClock::time_point(SteadyClock::duration(t)); };
  return std::min(
      at(flush.latest.load(std::memory_order_relaxed)) + WriterHistoryCache::kBurstFlush,
      at(oldest) + WriterHistoryCache::kBurstFlushBound);
}

void arm_flush(const Flush& flush, const std::weak_ptr<WriterHistoryOwner>& owner,
               types::EntityId id, SteadyClock::duration delay, utils::timer::TimerHandler& timers);

// The flush timer fired. A writer still writing its batch gets the rest of the delay from its
// latest write rather than a pass of the sending task that cuts the batch short.
void on_flush(const Flush& flush, const std::weak_ptr<WriterHistoryOwner>& owner,
              types::EntityId id) {
  const auto strong = owner.lock();
  if (!strong) return;
  const auto timers = strong->timer_service();
  const std::int64_t oldest = flush->oldest.load();
  std::int64_t posted = 0;
  if (oldest != 0) {
    const auto left = flush_due(*flush, oldest) - SteadyClock::now();
    if (left > SteadyClock::duration::zero() && timers) {
      arm_flush(flush, owner, id, left, *timers);
      return;
    }
    if (const auto sending = strong->sending_handler()) {
      sending->send_command({ports::SendPending{id}});
    }
    posted = oldest;
  }
  flush->armed.store(false);
  // A batch begun meanwhile saw this timer pending and armed none of its own.
  const std::int64_t later = flush->oldest.load();
  if (later != 0 && later != posted && timers && !flush->armed.exchange(true)) {
    arm_flush(flush, owner, id, flush_due(*flush, later) - SteadyClock::now(), *timers);
  }
}

void arm_flush(const Flush& flush, const std::weak_ptr<WriterHistoryOwner>& owner,
               types::EntityId id, SteadyClock::duration delay,
               utils::timer::TimerHandler& timers) {
  timers.add(utils::timer::TimerKey::entity(kBurstFlushTimer, id),
             std::max(std::chrono::duration_cast<utils::timer::TimerPeriod>(delay),
                      utils::timer::TimerPeriod::zero()),
             utils::timer::make_timer_callback([flush, owner, id] { on_flush(flush, owner, id); }),
             false);
}

}  // namespace

std::size_t WriterHistoryCache::packed_size(const history::CacheChange& change) {
  // A fragmented change goes in DATA_FRAG messages of its own.
  if (change.fragmented) return 0;
  const std::size_t data =
      messages::creation::DirectData(change, types::EntityId{}, types::EntityId{}, true)
          .wire_size();
  // Its submessage header and an INFO_TS of its own, as a write stamped now gets.
  return 4 + data + 12;
}

bool WriterHistoryCache::fills_datagram(std::size_t waiting_bytes, std::size_t change_bytes,
                                        std::uint32_t max_message_size) {
  const std::size_t room = max_message_size > kPackedMessageRoom
                               ? max_message_size - kPackedMessageRoom
                               : std::size_t{0};
  return waiting_bytes + change_bytes > room;
}

RtpsResult<void> WriterHistoryCache::add_change_coalescing(history::SharedCacheChange change,
                                                           RtpsWriter& writer) {
  return coalesce(std::move(change), writer, SteadyClock::now(), true);
}

RtpsResult<void> WriterHistoryCache::add_change_coalescing(history::SharedCacheChange change,
                                                           RtpsWriter& writer,
                                                           SteadyClock::time_point now) {
  return coalesce(std::move(change), writer, now, false);
}

RtpsResult<void> WriterHistoryCache::coalesce(history::SharedCacheChange change, RtpsWriter& writer,
                                              SteadyClock::time_point now, bool on_clock) {
  if (is_builtin()) {
    return rtps_fail(RtpsErrorCode::InvalidEntityKind,
                     "add_change must not be called on a built-in writer history");
  }
  const StatefulWriter* stateful = writer.as_stateful();
  const std::size_t limit = stateful ? stateful->history_limit() : 0;
  // Sized only for a burst: a write that goes at once (a reply) is not walked twice.
  const std::size_t batch = burst_batch(limit);
  const bool joins = last_pass_full_
                         ? waiting_ + 1 < batch
                         : joins_burst(waiting_, now - last_write_, now - last_pass_end_,
                                       last_pass_of_burst_, batch);
  last_write_ = now;
  const std::size_t bytes = joins ? packed_size(*change) : 0;
  store(std::move(change));
  // A history that is full now makes the next write wait for room: no more changes come to
  // share this pass, and one held for the flush would sit out the wait unsent.
  const bool full = limit != 0 && changes().size() >= limit;
  // The pass also runs once the next change of this size would not fit the datagram that the
  // waiting ones fill.
  const bool burst =
      !full && joins && !fills_datagram(waiting_bytes_ + bytes, bytes, writer.max_message_size());
  if (burst) {
    const auto owner = owner_.lock();
    const auto timers = owner ? owner->timer_service() : nullptr;
    if (timers && owner->sending_handler()) {
      flush_->latest.store(ticks(now), std::memory_order_relaxed);
      if (waiting_++ == 0) flush_->oldest.store(ticks(now));
      waiting_bytes_ += bytes;
      const bool stale = flush_armed_since_ && now - *flush_armed_since_ >= kFlushStale;
      if (!flush_->armed.exchange(true) || stale) {
        flush_armed_since_ = now;
        // A stale key is dropped first: the timer service keeps an existing one.
        if (stale) timers->remove(utils::timer::TimerKey::entity(kBurstFlushTimer, entity_id_));
        arm_flush(flush_, owner_, entity_id_, kBurstFlush, *timers);
      }
      return {};
    }
  }
  // A write of a burst: the next one that follows this pass closely goes on with the burst,
  // however long the pass took.
  last_pass_of_burst_ = joins || waiting_ > 0;
  last_pass_full_ = full;
  if (waiting_ > 0) flush_->oldest.store(0);
  waiting_ = 0;
  waiting_bytes_ = 0;
  const auto began = on_clock ? now : SteadyClock::now();
  auto sent = send_new_change(writer);
  last_pass_end_ = now + (SteadyClock::now() - began);
  return sent;
}

std::size_t WriterHistoryCache::burst_batch(std::size_t history_limit) {
  if (history_limit == 0) return kBurstBatch;
  // A small window still gathers a few changes per pass, so that it is not one datagram and one
  // answer per change: half of it, up to kSmallWindowBatch.
  const std::size_t least = std::min((history_limit + 1) / 2, kSmallWindowBatch);
  return std::clamp<std::size_t>(history_limit / 4, std::max<std::size_t>(least, 1), kBurstBatch);
}

bool WriterHistoryCache::joins_burst(std::size_t waiting, SteadyClock::duration since_write,
                                     SteadyClock::duration since_pass, bool after_burst,
                                     std::size_t batch) {
  if (waiting + 1 >= batch) return false;
  if (waiting > 0 || since_write < kBurstGap) return true;
  return since_pass < (after_burst ? kBurstGap : kFollowGap);
}

RtpsResult<void> WriterHistoryCache::send_scheduled(RtpsWriter& writer) {
  if (waiting_ == 0) return {};
  flush_->oldest.store(0);
  waiting_ = 0;
  waiting_bytes_ = 0;
  // The tail of a burst: a write soon after it goes on with the burst.
  last_pass_full_ = false;
  auto sent = send_new_change(writer);
  last_pass_end_ = SteadyClock::now();
  last_pass_of_burst_ = true;
  return sent;
}

}  // namespace zorvane::rtps::entities::writer
