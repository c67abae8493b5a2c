#include <algorithm>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/task/sending_commands_internal.hpp"
#include "rtps/task/sending_handler.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::task {

namespace {

using namespace entities::ports;
using infrastructure::qos::LivelinessQosPolicyKind;
using zorvane::builtin::topic::kAutomaticLivelinessUpdate;
using zorvane::builtin::topic::kManualLivelinessUpdate;

constexpr std::string_view kWlpTarget = "zorvane::rtps::logic::wlp_logic";
constexpr types::EntityId kParticipantMessageWriterId{{0x00, 0x02, 0x00}, {0xc2}};

MonotonicInstant monotonic_now() { return common::clock().monotonic(); }

// A manual-by-participant message only speaks for a writer of that kind that is not lost.
bool has_live_manual_writer(const std::vector<LocalWriterLiveliness>& writers) {
  return std::ranges::any_of(writers, [](const LocalWriterLiveliness& w) {
    return w.kind == LivelinessQosPolicyKind::ManualByParticipant && !w.lost;
  });
}

}  // namespace

RtpsResult<void> execute_liveliness_message(entities::participant::RtpsParticipant& participant,
                                            const LivelinessMessage& command) {
  const std::shared_ptr<WlpLogic> wlp = participant.wlp_logic();
  if (!wlp || !command.message) return {};
  const MonotonicInstant t1 = monotonic_now();
  const auto& kind = command.message->kind;
  if (kind == kAutomaticLivelinessUpdate) {
    for (const LocalWriterLiveliness& writer : wlp->local_writers()) {
      if (!wlp->assert_writer_liveliness(writer.guid)) break;
    }
  }
  if (kind != kManualLivelinessUpdate || has_live_manual_writer(wlp->local_writers())) {
    if (auto sent = wlp->send_liveliness_once(*command.message); !sent) {
      ZORVANE_LOG_ERROR(kWlpTarget, "Failed to send liveliness: {}", sent.error().to_string());
    }
  }
  const MonotonicInstant t2 = monotonic_now();
  if (command.interval.is_zero() || command.interval == kDurationMax) return {};
  // A command of an earlier period (a shorter lease came, or the last writer of the kind left)
  // ends its chain here.
  if (!wlp->periodic_liveliness_current(kind, command.interval)) return {};

  // The send time counts against the interval, so a slow send never stretches the period.
  const Duration delay = saturating_sub(command.interval, Duration::from_span(t2 - t1));
  const auto timers = participant.services()->timer_service();
  if (!timers) return {};
  const SendCommand next{LivelinessMessage{command.message, t2, command.interval}};
  // One timer per message kind: automatic and manual-by-participant messages re-arm apart.
  timers->add(liveliness_timer_key(participant.guid_prefix(), kind), to_timer_period(delay),
              command_repost_callback(participant.weak_from_this(), next), false);
  return {};
}

utils::timer::TimerKey liveliness_timer_key(
    const types::GuidPrefix& prefix,
    const zorvane::builtin::topic::ParticipantMessageDataKind& kind) {
  return utils::timer::TimerKey::prefix(prefix, kind.value);
}

RtpsResult<void> execute_wlp_heartbeat(entities::participant::RtpsParticipant& participant,
                                       const WlpHeartbeat& command) {
  const std::shared_ptr<WlpLogic> wlp = participant.wlp_logic();
  if (!wlp) return {};
  return wlp->send_heartbeat(false, false, false, kParticipantMessageWriterId, command.destination);
}

}  // namespace zorvane::rtps::task
