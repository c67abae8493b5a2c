/*
 * Keeps SEDP and SPDP messages going out on timers, and arms the first heartbeat to a reader. A
 * resend timer is keyed by remote prefix and builtin writer, and its callback posts a copy of a
 * stored command to the sending handler instead of sending by itself. Scheduling and cancelling
 * meet only through that key. Callbacks hold the participant weakly, so a timer that outlives it
 * does nothing. When an acknowledgement covers only part of a writer's history, the cancel comes
 * first and the timer is armed again for the rest.
 */
#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

#include "common/env.hpp"
#include "common/log.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/resend_backoff.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::participant::RtpsParticipant;

constexpr std::string_view kResendLogTarget = "zorvane::rtps::logic::sedp_logic";
// The two kinds go into the timer keys, so a resend and a preemptive heartbeat of the same writer
// do not share one.
constexpr std::uint8_t kBuiltinResendTimer = 14;
constexpr std::uint8_t kPreemptiveHeartbeatTimer = 6;
constexpr entities::ports::Duration kAnnouncementResendPeriod{2, 0};

std::chrono::nanoseconds resend_span(const entities::ports::Duration& period) {
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  // Periods too long for the clock are as good as never.
  constexpr std::uint64_t kMaxSeconds =
      static_cast<std::uint64_t>(nanoseconds::max().count() / 1'000'000'000) - 1;
  // Compared in whole seconds before any conversion, since the conversion itself could overflow.
  // With a 64-bit nanosecond count the limit is 9223372036 - 1 = 9223372035 seconds; the second
  // taken off leaves room for the nanosecond part added below.
  if (period.seconds > kMaxSeconds) return nanoseconds::max();
  return seconds(period.seconds) + nanoseconds(period.nanoseconds);
}

// Both scheduling and cancelling build the key here; a key put together differently in one of them
// would leave the cancel without its timer.
utils::timer::TimerKey builtin_resend_key(const types::GuidPrefix& prefix,
                                          const types::EntityId& writer_id) {
  return utils::timer::TimerKey::guid(kBuiltinResendTimer, types::Guid{prefix, writer_id});
}

// Whether this pass of a resend timer to `prefix` sends. A remote the SPDP logic does not track
// (any more) is sent to: the resend itself then finds it gone and ends.
bool builtin_resend_due(const RtpsParticipant& participant, const types::GuidPrefix& prefix,
                        ResendBackoff& backoff) {
  const auto spdp = spdp_logic_of(participant);
  // Without SPDP logic there is nothing to tell whether the remote answered, so the remote counts
  // as answered here too.
  const bool answered = !spdp || spdp->tracker().answered(prefix).value_or(true);
  return backoff.pass(answered);
}

}  // namespace

RtpsResult<void> SedpLogic::schedule_builtin_resend(const types::GuidPrefix& prefix,
                                                    const types::EntityId& writer_id,
                                                    entities::ports::Duration period,
                                                    entities::ports::SendCommand command) {
  // Without a timer handler nothing is armed, yet the caller gets success: the log line is the
  // only sign of it.
  if (!timer_handler_) {
    ZORVANE_LOG_ERROR(kResendLogTarget,
                      "Failed to acquire timer handler lock for SEDP message sending");
    return {};
  }
  // The callback posts a copy each time: the command itself stays with the timer. Passes to a
  // remote that never answered are thinned out by the back-off.
  auto callback = utils::timer::make_timer_callback(
      [weak = participant_,
       shared = std::make_shared<const entities::ports::SendCommand>(std::move(command)), prefix,
       backoff = std::make_shared<ResendBackoff>()] {
        // The stop test comes before the back-off, so a participant that is shutting down posts
        // nothing more. The back-off sits behind a shared pointer because its state must carry
        // over from one pass to the next.
        const auto strong = weak.lock();
        if (!strong || strong->stop_requested()) return;
        if (!builtin_resend_due(*strong, prefix, *backoff)) return;
        if (const auto handler = strong->services()->sending_handler()) {
          handler->send_command(*shared);
        }
      });
  timer_handler_->add(builtin_resend_key(prefix, writer_id), resend_span(period),
                      std::move(callback), true);
  return {};
}

void SedpLogic::cancel_builtin_resend(const types::GuidPrefix& prefix,
                                      const types::EntityId& writer_id) {
  if (timer_handler_) timer_handler_->remove(builtin_resend_key(prefix, writer_id));
}

// Picks the resend command that belongs to the writer and arms it every 2 seconds. A writer other
// than the two SEDP announcement writers has no such command, and the call succeeds without arming
// anything.
RtpsResult<void> SedpLogic::schedule_announcement_resend(const types::GuidPrefix& prefix,
                                                         const types::EntityId& writer_id) {
  using entities::ports::SedpPublicationsResend;
  using entities::ports::SedpSubscriptionsResend;
  constexpr entities::ports::Duration period = kAnnouncementResendPeriod;
  if (writer_id == builtin::kSedpPublicationsWriterId) {
    return schedule_builtin_resend(prefix, writer_id, period,
                                   {SedpPublicationsResend{prefix, std::nullopt, period}});
  }
  if (writer_id != builtin::kSedpSubscriptionsWriterId) return {};
  return schedule_builtin_resend(prefix, writer_id, period,
                                 {SedpSubscriptionsResend{prefix, std::nullopt, period}});
}

// Stops the resend for what the remote has covered and arms it again if the writer has gone
// further. With a last change of 7, `covered` 7 leaves the timer cancelled, while `covered` 5
// starts a new one because 7 > 5.
void SedpLogic::cancel_builtin_resend_up_to(const entities::writer::StatefulWriter& writer,
                                            const types::GuidPrefix& prefix,
                                            types::SequenceNumber covered) {
  const types::EntityId writer_id = writer.entity_id();
  cancel_builtin_resend(prefix, writer_id);
  // Read after the cancel is queued: an announcement not seen here queues its resend after it.
  if (writer.last_change_sequence_number() > covered) {
    (void)schedule_announcement_resend(prefix, writer_id);
  }
}

// The sending task's SPDP resend: our announcement, unicast to the participant it was posted
// for while that participant is still known; once it is gone, its resend timer goes too.
RtpsResult<void> SedpLogic::resend_spdp_to_participant(
    std::optional<entities::ports::MonotonicInstant>, entities::ports::Duration,
    const std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData>& participant_data,
    const entities::ports::SharedMessageBytes& message) {
  if (!message || !participant_data) {
    return rtps_fail(RtpsErrorCode::DataNotSet, "Data is not set");
  }
  auto local = participant();
  if (!local) return tl::unexpected(std::move(local.error()));
  const types::GuidPrefix& remote = participant_data->guid.prefix;
  if (!(*local)->remote_participant_proxy_data(remote)) {
    // The key names the SPDP writer, so SEDP resend timers to the same remote are left alone. A
    // remote that is gone is an expected end, not an error.
    cancel_builtin_resend(remote, builtin::data::kSpdpWriterId);
    return {};
  }
  (void)send_to_participant(*message, remote, "spdp");
  return {};
}

// Arms a single heartbeat from the writer to one reader after the writer's initial heartbeat
// delay. The key carries both writer and reader, so each pairing has its own timer. The
// environment switch is read on each call and turns this into a successful no-op.
RtpsResult<void> SedpLogic::arm_preemptive_heartbeat(const entities::writer::StatefulWriter& writer,
                                                     const types::Guid& reader) {
  if (common::env_bool("ZORVANE_DISABLE_PREEMPTIVE").value_or(false)) return {};
  const types::EntityId writer_id = writer.entity_id();
  const auto key =
      utils::timer::TimerKey::entity_guid(kPreemptiveHeartbeatTimer, writer_id, reader);
  // A participant that is gone is reported as an error, whereas a missing timer handler below
  // passes as success.
  auto strong = participant();
  if (!strong) return tl::unexpected(std::move(strong.error()));
  if (!timer_handler_) return {};
  const auto delay = entities::endpoint::to_timer_period(
      entities::endpoint::to_rtps_duration(writer.initial_heartbeat_delay()));
  auto callback = utils::timer::make_timer_callback(
      [weak = std::weak_ptr<RtpsParticipant>(*strong), writer_id, reader] {
        const auto participant = weak.lock();
        if (!participant) return;
        if (const auto handler = participant->services()->sending_handler()) {
          handler->send_command({entities::ports::ReaderHeartbeat{writer_id, reader, 1}});
        }
      });
  // The last argument is false where the resend timers pass true: this one fires once.
  timer_handler_->add(key, delay, std::move(callback), false);
  return {};
}

}  // namespace zorvane::rtps::logic
