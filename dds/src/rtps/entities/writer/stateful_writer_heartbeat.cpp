#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::writer {

namespace {

// What the delayed HEARTBEAT's timers need, held by their callbacks: the cells, not the
// writer, so a pending timer never keeps a removed writer alive.
struct DelayedHeartbeat {
  SharedWriterCache cache;
  MatchedReaders readers;
  std::shared_ptr<std::atomic<bool>> active;
  std::shared_ptr<std::atomic<bool>> armed;
  ServicesLink link;
  types::Guid guid;
  types::RtpsDuration period;
  utils::timer::TimerKey periodic_key;
  std::optional<types::RtpsDuration> again;
};

// Arms the timer `key` to ask for a HEARTBEAT after `delay` unless all is acknowledged by
// then; with `again`, the retry timer follows each HEARTBEAT asked for.
void arm_heartbeat_ask(std::shared_ptr<const DelayedHeartbeat> beat,
                       const utils::timer::TimerKey& key, const types::RtpsDuration& delay) {
  auto services = beat->link.lock();
  auto timers = services ? services->timer_service() : nullptr;
  if (!timers) return;
  auto callback = [beat = std::move(beat)] {
    if (writer::all_changes_acked(beat->cache, beat->readers)) return;
    StatefulWriter::post_heartbeat_command(beat->link, beat->guid);
    StatefulWriter::start_periodic_heartbeat(beat->link, beat->guid, beat->period,
                                             beat->periodic_key, beat->active, beat->armed);
    if (beat->again) {
      arm_heartbeat_ask(beat,
                        utils::timer::TimerKey::entity(StatefulWriter::kHeartbeatRetryTimer,
                                                       beat->guid.entity_id),
                        *beat->again);
    }
  };
  timers->add(key, endpoint::to_timer_period(delay),
              utils::timer::make_timer_callback(std::move(callback)), false);
}

}  // namespace

void StatefulWriter::schedule_heartbeat(const types::RtpsDuration& delay,
                                        std::optional<types::RtpsDuration> again) {
  const auto period = heartbeat_period();
  if (again && endpoint::to_timer_period(*again) >= endpoint::to_timer_period(period)) {
    again.reset();
  }
  arm_heartbeat_ask(std::make_shared<const DelayedHeartbeat>(DelayedHeartbeat{
                        .cache = writer_cache(),
                        .readers = matched_readers_,
                        .active = heartbeat_active_,
                        .armed = heartbeat_armed_,
                        .link = ServicesLink(owner_link()),
                        .guid = guid(),
                        .period = period,
                        .periodic_key = heartbeat_timer_key_,
                        .again = again,
                    }),
                    utils::timer::TimerKey::entity(kDelayedHeartbeatTimer, entity_id()), delay);
}

void StatefulWriter::start_periodic_heartbeat(const ServicesLink& services,
                                              const types::Guid& writer,
                                              const types::RtpsDuration& period,
                                              const utils::timer::TimerKey& key,
                                              const std::shared_ptr<std::atomic<bool>>& active,
                                              const std::shared_ptr<std::atomic<bool>>& armed) {
  auto strong = services.lock();
  auto timers = strong ? strong->timer_service() : nullptr;
  if (!timers) return;
  bool idle = false;
  if (!active->compare_exchange_strong(idle, true)) return;  // already beating
  // Only ever cleared with the writer's timers removed, so an idle timer seen here stays.
  if (armed && armed->exchange(true)) return;
  // An idle timer keeps firing at its period and posts nothing.
  auto callback = utils::timer::make_timer_callback([services, writer, active] {
    if (active->load()) post_heartbeat_command(services, writer);
  });
  timers->add(key, endpoint::to_timer_period(period), std::move(callback), true);
}

void StatefulWriter::ask_for_acknowledgement() {
  // What a burst of writes left waiting for its flush goes first: the write that waits for
  // room would wait for that flush too, and the HEARTBEAT would announce changes not yet sent.
  (void)writer_cache()->lock()->send_scheduled(*this);
  // Sent from this thread, which waits for the answer next anyway: posted, it would wake the
  // sending task, which on a busy machine takes the waiting writer's core before the HEARTBEAT
  // goes.
  const auto services = owner();
  const auto logic = services ? services->user_logic() : nullptr;
  if (logic) {
    (void)logic->send_writer_heartbeat({entity_id()});
  } else {
    post_heartbeat_command(ServicesLink(owner_link()), guid());
  }
  start_heartbeat_timer();
}

void StatefulWriter::start_heartbeat_timer() {
  start_periodic_heartbeat(ServicesLink(owner_link()), guid(), heartbeat_period(),
                           heartbeat_timer_key_, heartbeat_active_, heartbeat_armed_);
}

void StatefulWriter::post_heartbeat_command(const ServicesLink& services,
                                            const types::Guid& writer) {
  auto strong = services.lock();
  auto handler = strong ? strong->sending_handler() : nullptr;
  if (handler) handler->send_command({ports::WriterHeartbeat{writer.entity_id}});
}

void StatefulWriter::remove_timers(utils::timer::TimerHandler& timers) {
  timers.remove_entity(entity_id());
  disarm_heartbeat();
}

void StatefulWriter::increment_heartbeat_count() {
  std::uint32_t count = heartbeat_count_.load();
  while (!heartbeat_count_.compare_exchange_weak(count, next_heartbeat_count(count))) {
  }
}

std::uint32_t StatefulWriter::heartbeat_count() const { return heartbeat_count_.load(); }

bool StatefulWriter::cancel_heartbeat_if_all_acked() {
  if (!heartbeat_active_->load() || !all_changes_acked()) return false;
  bool beating = true;
  return heartbeat_active_->compare_exchange_strong(beating, false);
}

}  // namespace zorvane::rtps::entities::writer
