/*
 * Keeps a participant's SPDP announcement going as a chain of one-shot steps: the sending task
 * multicasts the message, then arms a timer for the rest of the period, and the timer's callback
 * posts the same announcement back to the sending handler. The chain ends when the participant is
 * gone or stopping, or when no handler or timer service is found.
 */
#include "common/clock.hpp"
#include "common/log.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/task/sending_commands_internal.hpp"
#include "rtps/task/sending_handler.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::task {

namespace {

using namespace entities::ports;
using entities::participant::RtpsParticipant;

constexpr std::string_view kSpdpTarget = "zorvane::rtps::logic::spdp_logic";

// Posts the next announcement, stamped with the time the timer fired, so that its own re-arm
// counts the wait in the queue against the period.
utils::timer::TimerCallback spdp_repost_callback(std::weak_ptr<RtpsParticipant> participant,
                                                 std::uint32_t domain_id,
                                                 SharedMessageBytes message, Duration period) {
  return utils::timer::make_timer_callback(
      [participant = std::move(participant), domain_id, message = std::move(message), period] {
        const auto strong = participant.lock();
        if (!strong || strong->stop_requested()) return;
        if (const auto handler = SendingHandler::lookup(strong->guid())) {
          handler->send_command(
              {SpdpAnnouncement{domain_id, message, common::clock().monotonic(), period}});
        }
      });
}

}  // namespace

RtpsResult<void> execute_spdp_announcement(RtpsParticipant& participant, SpdpLogic& spdp,
                                           const SpdpAnnouncement& command) {
  const MonotonicInstant t1 = common::clock().monotonic();
  if (command.message) {
    if (const auto transport = spdp.transport()) {
      // A send failure waits for the next period.
      (void)transport->send(*command.message,
                            transport::SendDestination::multicast(spdp.initial_peers()));
    }
  } else {
    // The timer is still armed below, so this error returns every period.
    ZORVANE_LOG_ERROR(kSpdpTarget, "spdp message is not set");
  }
  // Counted from the posting, or from the start of this call when no time was given. With a period
  // of 3 s, a post at 10.0 s and a send done at 10.2 s, the delay is 2.8 s; an elapsed time beyond
  // the period gives zero, not a negative delay.
  const MonotonicInstant elapsed = common::clock().monotonic() - command.posted_at.value_or(t1);
  const Duration delay = saturating_sub(command.period, Duration::from_span(elapsed));

  const auto timers = participant.services()->timer_service();
  if (!timers) return {};
  timers->add(utils::timer::TimerKey::number(command.domain_id), to_timer_period(delay),
              spdp_repost_callback(participant.weak_from_this(), command.domain_id, command.message,
                                   command.period),
              false);
  return {};
}

}  // namespace zorvane::rtps::task
