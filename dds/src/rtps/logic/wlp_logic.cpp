#include "rtps/logic/wlp_logic.hpp"

#include <utility>

#include "infrastructure/liveliness_monitor.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"

namespace zorvane::rtps::logic {

namespace {
std::atomic<std::uint64_t> next_logic_id{1};
}  // namespace

WlpLogic::WlpLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
                   std::shared_ptr<transport::TransportPlugin> transport)
    : participant_(participant),
      transport_(std::move(transport)),
      id_(next_logic_id.fetch_add(1, std::memory_order_relaxed)) {}

WlpLogic::~WlpLogic() { stop(); }

RtpsResult<std::shared_ptr<entities::participant::RtpsParticipant>> WlpLogic::participant() const {
  auto participant = participant_.lock();
  if (!participant) return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
  return participant;
}

std::shared_ptr<infrastructure::LivelinessMonitor> WlpLogic::monitor_for_registration() {
  auto slot = monitor_.lock();
  if (slot->stopped) return nullptr;
  if (!slot->monitor) {
    // Weak: the monitor's thread must not keep the logic, which owns the monitor, alive.
    slot->monitor = std::make_shared<infrastructure::LivelinessMonitor>(
        [weak = weak_from_this()](const types::Guid& expired) {
          const auto wlp = weak.lock();
          return wlp ? wlp->on_expiry(expired) : true;
        });
  }
  return slot->monitor;
}

std::shared_ptr<infrastructure::LivelinessMonitor> WlpLogic::existing_monitor() const {
  return monitor_.lock()->monitor;
}

bool WlpLogic::on_expiry(const types::Guid& expired) {
  const auto participant = participant_.lock();
  if (!participant) return true;
  const bool remove =
      participant->notify_liveliness_changed(expired, local_writers_, monitored_writers_);
  // A remote writer's entry stays, not alive, until its readers stop following it: a sample
  // revives it at any moment, even before this pass ends, and finds it still there.
  return remove && !monitored_not_alive(expired).has_value();
}

void WlpLogic::stop() {
  auto slot = monitor_.lock();
  slot->stopped = true;
  auto monitor = std::move(slot->monitor);
  slot.unlock();
  // Outside the lock: the monitor's thread may be in a callback that takes it.
  if (monitor) monitor->stop();
}

}  // namespace zorvane::rtps::logic
