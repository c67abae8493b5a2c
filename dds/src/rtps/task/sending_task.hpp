#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "rtps/entities/ports/send_command.hpp"
#include "rtps/rtps_error.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::utils::threads {
class StopToken;
class WakeupEvent;
}  // namespace zorvane::utils::threads

namespace zorvane::rtps::task {

class CommandQueue;

// A cycle's commands split for execution, each part in posting order: the ACKNACK requests
// (kind 10), sent as one batch after all the others.
struct PartitionedCommands {
  std::vector<entities::ports::SendAckNack> acknacks;
  std::vector<entities::ports::SendCommand> others;
};
PartitionedCommands partition_acknack_commands(std::vector<entities::ports::SendCommand> commands);

// The loop of a participant's "sending task thread": it sleeps on its wake-up event (at most
// `kPollTimeout`), then takes every queued command and executes it; a command posted meanwhile
// waits for the next cycle. The protocol logics are read from the participant's slots at each
// command, so a task made before they are wired finds them once they are. Holds the
// participant weakly; the loop holds it strongly while it runs. Its methods are called by the
// task's thread only (`execute` also by tests).
class SendingTask {
 public:
  static constexpr std::chrono::milliseconds kPollTimeout{1000};

  SendingTask(std::weak_ptr<entities::participant::RtpsParticipant> participant,
              std::shared_ptr<utils::threads::WakeupEvent> waker);

  // Runs until the participant's stop flag (or `stop`) is found set after a poll: success
  // then. ArcUpgradeError (302) "Participant already dropped" when the participant is gone at
  // the start; Io (100) "poll error: " and the system's text when the poll fails. Errors of
  // single commands are dropped: they never end the loop.
  RtpsResult<void> run_event_loop(CommandQueue& queue, const utils::threads::StopToken& stop);

  // One command of kinds 0 to 9 and 11 as the loop executes it. DataNotSet (202) "SpdpLogic is
  // not initialized", "SedpLogic is not initialized" or "UserLogic is not initialized" while
  // any of the three logics is missing, whatever the kind.
  RtpsResult<void> execute(entities::participant::RtpsParticipant& participant,
                           const entities::ports::SendCommand& command);
  // The ACKNACK batch of one cycle, handed to the user logic in one call; 202 "UserLogic is not
  // initialized" without one.
  RtpsResult<void> execute_acknacks(entities::participant::RtpsParticipant& participant,
                                    std::span<const entities::ports::SendAckNack> items);

  const std::shared_ptr<utils::threads::WakeupEvent>& waker() const { return waker_; }

 private:
  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const std::shared_ptr<utils::threads::WakeupEvent> waker_;
};

}  // namespace zorvane::rtps::task
