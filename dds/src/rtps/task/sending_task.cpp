/*
 * Works through a participant's command queue on one thread: each cycle waits on the wake-up
 * event, takes the whole queue, runs the commands in posting order and sends the ACKNACK requests
 * last, as one batch. The type held in a command's variant picks the protocol logic or execute
 * function that handles it. Results of single commands are ignored, so the loop ends only on a
 * stop request, a failed wait or a participant already gone at the start.
 */
#include "rtps/task/sending_task.hpp"

#include <type_traits>
#include <utility>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/task/command_queue.hpp"
#include "rtps/task/sending_commands_internal.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/wakeup_event.hpp"

namespace zorvane::rtps::task {

namespace {

using namespace entities::ports;
using entities::participant::RtpsParticipant;

constexpr types::EntityId kSedpPublicationsWriterId{{0x00, 0x00, 0x03}, {0xc2}};
constexpr types::EntityId kSedpSubscriptionsWriterId{{0x00, 0x00, 0x04}, {0xc2}};

bool stopping(const RtpsParticipant& participant, const utils::threads::StopToken& stop) {
  return participant.stop_requested() || stop.stop_requested();
}

}  // namespace

PartitionedCommands partition_acknack_commands(std::vector<SendCommand> commands) {
  PartitionedCommands parts;
  for (SendCommand& command : commands) {
    // An ACKNACK is copied out as its bare type, anything else is moved whole: H1, A1, H2, A2
    // gives others {H1, H2} and acknacks {A1, A2}.
    if (const auto* acknack = std::get_if<SendAckNack>(&command.payload)) {
      parts.acknacks.push_back(*acknack);
    } else {
      parts.others.push_back(std::move(command));
    }
  }
  return parts;
}

SendingTask::SendingTask(std::weak_ptr<RtpsParticipant> participant,
                         std::shared_ptr<utils::threads::WakeupEvent> waker)
    : participant_(std::move(participant)), waker_(std::move(waker)) {}

RtpsResult<void> SendingTask::run_event_loop(CommandQueue& queue,
                                             const utils::threads::StopToken& stop) {
  // Held strongly for the whole run, so the participant cannot be destroyed under the loop; it
  // takes a stop request to end the loop, not the release of the other references.
  const std::shared_ptr<RtpsParticipant> participant = participant_.lock();
  if (!participant) {
    return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
  }
  while (true) {
    // The events are not inspected: the wake-up event is the only source.
    if (auto woken = waker_->wait(kPollTimeout); !woken) {
      return rtps_fail(RtpsErrorCode::Io, "poll error: " + woken.error().message());
    }
    if (stopping(*participant, stop)) return {};
    // Taken only after the wait has drained the event. The other way round, the signal of a
    // command posted in between would be used up, and as later posts to a non-empty queue do not
    // signal, it could sit until the 1000 ms timeout.
    PartitionedCommands parts = partition_acknack_commands(queue.take_all());
    for (const SendCommand& command : parts.others) {
      // A shut-down joins this thread before its farewell: it must not wait for a long queue.
      if (stopping(*participant, stop)) return {};
      (void)execute(*participant, command);
    }
    if (!parts.acknacks.empty()) (void)execute_acknacks(*participant, parts.acknacks);
  }
}

RtpsResult<void> SendingTask::execute(RtpsParticipant& participant, const SendCommand& command) {
  // All three logics are required before the kind is looked at. A liveliness or SPDP command
  // turned away here does not re-arm, because its next timer is set during its execution. The
  // shared pointers keep the logics alive through the call.
  const std::shared_ptr<SpdpLogic> spdp = participant.spdp_logic();
  if (!spdp) return rtps_fail(RtpsErrorCode::DataNotSet, "SpdpLogic is not initialized");
  const std::shared_ptr<SedpLogic> sedp = participant.sedp_logic();
  if (!sedp) return rtps_fail(RtpsErrorCode::DataNotSet, "SedpLogic is not initialized");
  const std::shared_ptr<UserLogic> user = participant.user_logic();
  if (!user) return rtps_fail(RtpsErrorCode::DataNotSet, "UserLogic is not initialized");
  return std::visit(
      [&](const auto& c) -> RtpsResult<void> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, LivelinessMessage>) {
          return execute_liveliness_message(participant, c);
        } else if constexpr (std::is_same_v<C, WlpHeartbeat>) {
          return execute_wlp_heartbeat(participant, c);
        } else if constexpr (std::is_same_v<C, SpdpAnnouncement>) {
          return execute_spdp_announcement(participant, *spdp, c);
        } else if constexpr (std::is_same_v<C, SpdpResend>) {
          return sedp->resend_spdp_to_participant(c.posted_at, c.period, c.participant_data,
                                                  c.message);
        } else if constexpr (std::is_same_v<C, SedpPublicationsResend>) {
          return sedp->resend_sedp_heartbeat(c.posted_at, c.period, c.participant,
                                             kSedpPublicationsWriterId);
        } else if constexpr (std::is_same_v<C, SedpSubscriptionsResend>) {
          return sedp->resend_sedp_heartbeat(c.posted_at, c.period, c.participant,
                                             kSedpSubscriptionsWriterId);
        } else if constexpr (std::is_same_v<C, ChangeRemoved>) {
          return execute_change_removed(participant, c);
        } else if constexpr (std::is_same_v<C, SendPending>) {
          return execute_send_pending(participant, c);
        } else if constexpr (std::is_same_v<C, SendAckNack>) {
          // The loop splits these off beforehand, so only a direct call gets here; a batch of one
          // takes the same road.
          return execute_acknacks(participant, std::span<const SendAckNack>(&c, 1));
        } else if constexpr (std::is_same_v<C, ReaderHeartbeat>) {
          return user->send_reader_heartbeat(c);
        } else if constexpr (std::is_same_v<C, WriterHeartbeat>) {
          return user->send_writer_heartbeat(c);
        } else if constexpr (std::is_same_v<C, AckNackResponse>) {
          return user->repair_changes(c);
        } else {
          // A new payload type without a branch of its own stops the build here instead of being
          // treated as a fragment repair.
          static_assert(std::is_same_v<C, NackFragResponse>);
          return user->repair_fragments(c);
        }
      },
      command.payload);
}

RtpsResult<void> SendingTask::execute_acknacks(RtpsParticipant& participant,
                                               std::span<const SendAckNack> items) {
  const std::shared_ptr<UserLogic> user = participant.user_logic();
  if (!user) return rtps_fail(RtpsErrorCode::DataNotSet, "UserLogic is not initialized");
  return user->send_acknacks(items);
}

}  // namespace zorvane::rtps::task
