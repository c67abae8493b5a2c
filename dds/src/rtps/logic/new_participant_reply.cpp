/*
 * Answers a newly discovered participant with this side's SPDP announcement, SEDP data and
 * liveliness. The resend commands are first handed to the sending handler for a prompt answer; the
 * SEDP logic then sends its data directly and schedules the same commands for repetition. Either
 * half is skipped when its handler or logic is absent. The remote's endpoints should be paired
 * before this runs, since SEDP data goes out by proxy.
 */
#include <string_view>
#include <utility>

#include "common/env.hpp"
#include "common/log.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/logic/participant_message_processor.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace ports = entities::ports;

constexpr std::string_view kReplyTarget =
    "zorvane::rtps::logic::message_processor::participant_message_processor";

// ZORVANE_SEDP_HEARTBEAT_MS when set, else the SPDP period.
ports::Duration sedp_resend_period(const ports::Duration& spdp_period) {
  const auto ms = common::env_sedp_heartbeat_ms();
  if (!ms) return spdp_period;
  // Splits milliseconds into seconds and nanoseconds: 2500 becomes 2 s and 500,000,000 ns.
  return {*ms / 1000, static_cast<std::uint32_t>((*ms % 1000) * 1'000'000)};
}

}  // namespace

// Fails only when the local participant is gone; the results of the SEDP calls are dropped, so a
// failed send still counts as success here. `remote` must not be null.
RtpsResult<void> reply_to_new_participant(
    SpdpLogic& spdp,
    const std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData>& remote) {
  auto participant = spdp.participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  auto& local = **participant;
  const types::GuidPrefix prefix = remote->guid.prefix;

  // The SPDP writer's own resend period sets the pace, and the SEDP resends follow it unless the
  // environment overrides them.
  const ports::Duration spdp_period =
      ports::Duration::from_span(entities::endpoint::to_timer_period(
          local.builtin_endpoints().spdp_writer()->resend_period()));
  const ports::Duration sedp_period = sedp_resend_period(spdp_period);

  // The SPDP command carries the announcement serialized now and shares the remote's record; the
  // SEDP commands name the remote by its prefix alone.
  const ports::SendCommand spdp_resend{ports::SpdpResend{
      spdp.serialized_announcement(local, kReplyTarget), remote, std::nullopt, spdp_period}};
  const ports::SendCommand publications_resend{
      ports::SedpPublicationsResend{prefix, std::nullopt, sedp_period}};
  const ports::SendCommand subscriptions_resend{
      ports::SedpSubscriptionsResend{prefix, std::nullopt, sedp_period}};
  if (const auto handler = local.services()->sending_handler()) {
    handler->send_command(spdp_resend);
    handler->send_command(publications_resend);
    handler->send_command(subscriptions_resend);
    // Sent once from here: unlike the three resends, it is not scheduled below.
    handler->send_command({ports::WlpHeartbeat{prefix}});
  }

  if (const auto sedp = sedp_logic_of(local)) {
    (void)sedp->send_sedp_data_to_participant(prefix);
    // Lost first datagrams are made up by repeating these until acknowledged (or, for SPDP,
    // until the participant is gone).
    (void)sedp->schedule_builtin_resend(prefix, builtin::data::kSpdpWriterId, spdp_period,
                                        spdp_resend);
    (void)sedp->schedule_builtin_resend(prefix, builtin::kSedpPublicationsWriterId, sedp_period,
                                        publications_resend);
    (void)sedp->schedule_builtin_resend(prefix, builtin::kSedpSubscriptionsWriterId, sedp_period,
                                        subscriptions_resend);
  }
  return {};
}

}  // namespace zorvane::rtps::logic
