#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "builtin/topic/participant_message_data.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "utils/timer/timer_callback.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::ports {
class WlpLogic;
}
namespace zorvane::utils::threads {
class InternalThread;
class WakeupEvent;
}  // namespace zorvane::utils::threads

namespace zorvane::rtps::task {

class CommandQueue;
class SendingTask;

// A participant's sending handler: the command queue of its sending task and the thread
// "sending task thread" that runs the task. Every delayed, periodic and repair sending of the
// participant is posted here (`send_command`) by whatever thread decides it, and leaves from
// that thread. One per participant, registered process-wide under the participant's GUID;
// always held shared. Thread-safe; no member holds a lock while it calls out, except
// `get_or_create`, which holds the registry's lock while it makes a handler.
class SendingHandler final : public entities::ports::SendCommandQueue {
 public:
  // The participant's handler; when it has none, makes it, starts its thread and hands it to
  // the participant (`RtpsParticipant::set_sending_handler`), so its writers post to it.
  // Concurrent calls for one participant get one handler with one thread. `port` (the local
  // port of the transport's sending socket) is only required for the making, as the token of
  // the task's wake-up event in a readiness poll; this task polls nothing but that event, so
  // the token is checked and not kept. Making a handler without `port` is a fatal fault ("port
  // must be set before spawning event loop"), as is a wake-up event the system refuses.
  static std::shared_ptr<SendingHandler> get_or_create(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      std::optional<std::uint16_t> port);
  // The participant's handler, if registered. Never makes one, nor the registry itself.
  static std::shared_ptr<SendingHandler> lookup(const types::Guid& participant);
  // Unregisters the participant's handler; it goes with its last reference, ending its thread
  // if `stop` did not.
  static void remove(const types::Guid& participant);
  // Whether the process-wide registry was made, for tests of `lookup`.
  static bool registry_exists();

  ~SendingHandler() override;
  SendingHandler(const SendingHandler&) = delete;
  SendingHandler& operator=(const SendingHandler&) = delete;

  // Queues the command and wakes the task, which executes it in its next cycle; inside a
  // `ThreadBatch` of this thread the wake-up waits for the batch's end. Never fails and never
  // waits for the sending; after `stop` (or beyond the queue's bound) the command is dropped at
  // once.
  void send_command(entities::ports::SendCommand command) override;
  // Makes the task's poll return at once; a failure to signal is logged.
  void wake();
  // Removes the queued periodic liveliness commands (kind 0) of message kind `kind`, the other
  // commands keeping their order, and the timer that would post the next one; done before a
  // new one of that kind is posted.
  void cancel_periodic_liveliness(
      const zorvane::builtin::topic::ParticipantMessageDataKind& kind) override;
  // The participant's writer-liveliness logic; null while it is not set. A fatal fault
  // ("Participant already dropped") once the participant is gone.
  std::shared_ptr<entities::ports::WlpLogic> wlp_logic() const;
  // Ends the thread (it leaves its loop at its next wake-up, which this gives it) and waits for
  // it, then drops the task and the queued commands; later posts are refused. Always succeeds:
  // a thread body never lets a failure escape, and called on the task's own thread the thread
  // is left to end by itself.
  RtpsResult<void> stop();

  // The commands waiting now.
  std::size_t queued_commands() const;

 private:
  struct Token {};

 public:
  // For `get_or_create` only.
  SendingHandler(Token, std::weak_ptr<entities::participant::RtpsParticipant> participant,
                 std::shared_ptr<SendingTask> task);

 private:
  // Starts the thread; once, during the making.
  void start_thread(const types::GuidPrefix& prefix);
  std::shared_ptr<utils::threads::WakeupEvent> current_waker() const;
  // Signals `waker` (nothing when null); a failure is logged.
  static void signal(const std::shared_ptr<utils::threads::WakeupEvent>& waker);

  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const std::shared_ptr<CommandQueue> queue_;
  mutable std::mutex mutex_;  // guards the three members below
  std::shared_ptr<SendingTask> sending_task_;
  std::shared_ptr<utils::threads::WakeupEvent> waker_;
  std::unique_ptr<utils::threads::InternalThread> thread_;
};

// A timer callback that posts a copy of `command` to the participant's sending handler each
// time it fires; nothing once the participant is gone, stopping or without a handler. For the
// commands that re-arm themselves or are repeated until acknowledged.
utils::timer::TimerCallback command_repost_callback(
    std::weak_ptr<entities::participant::RtpsParticipant> participant,
    entities::ports::SendCommand command);

}  // namespace zorvane::rtps::task
