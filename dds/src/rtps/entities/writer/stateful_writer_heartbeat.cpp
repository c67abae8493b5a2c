#include <utility>

#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::writer {

void StatefulWriter::schedule_heartbeat(const types::RtpsDuration& delay) {
  auto services = owner();
  auto timers = services ? services->timer_service() : nullptr;
  if (!timers) return;
  // The callback holds the cells it needs and a weak link to the services, not the writer, so
  // a pending start never keeps a removed writer alive.
  auto callback = utils::timer::make_timer_callback(
      [cache = writer_cache(), readers = matched_readers_, active = heartbeat_active_,
       link = ServicesLink(owner_link()), guid = guid(), period = heartbeat_period(),
       key = heartbeat_timer_key_] {
        if (writer::all_changes_acked(cache, readers)) return;
        post_heartbeat_command(link, guid);
        start_periodic_heartbeat(link, guid, period, key, active);
      });
  timers->add(utils::timer::TimerKey::entity(kDelayedHeartbeatTimer, entity_id()),
              endpoint::to_timer_period(delay), std::move(callback), false);
}

void StatefulWriter::start_periodic_heartbeat(const ServicesLink& services,
                                              const types::Guid& writer,
                                              const types::RtpsDuration& period,
                                              const utils::timer::TimerKey& key,
                                              const std::shared_ptr<std::atomic<bool>>& active) {
  auto strong = services.lock();
  auto timers = strong ? strong->timer_service() : nullptr;
  if (!timers) return;
  bool idle = false;
  if (!active->compare_exchange_strong(idle, true)) return;  // already beating
  auto callback = utils::timer::make_timer_callback(
      [services, writer] { post_heartbeat_command(services, writer); });
  timers->add(key, endpoint::to_timer_period(period), std::move(callback), true);
}

void StatefulWriter::ask_for_acknowledgement() {
  post_heartbeat_command(ServicesLink(owner_link()), guid());
  start_heartbeat_timer();
}

void StatefulWriter::start_heartbeat_timer() {
  start_periodic_heartbeat(ServicesLink(owner_link()), guid(), heartbeat_period(),
                           heartbeat_timer_key_, heartbeat_active_);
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
  if (!heartbeat_active_->compare_exchange_strong(beating, false)) return false;
  if (auto services = owner()) {
    if (auto timers = services->timer_service()) timers->remove(heartbeat_timer_key_);
  }
  return true;
}

}  // namespace zorvane::rtps::entities::writer
