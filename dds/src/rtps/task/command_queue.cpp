/*
 * Buffers send commands between the threads that post them and the task that drains them, with one
 * mutex guarding the vector and both flags. Pushing appends until the queue is closed or holds
 * 65536 commands, and draining swaps the whole vector out, which also re-arms the overflow
 * warning.
 */
#include "rtps/task/command_queue.hpp"

#include <utility>

#include "common/log.hpp"

namespace zorvane::rtps::task {

namespace {

constexpr std::string_view kQueueTarget = "zorvane::rtps::task::sending_handler";

}  // namespace

CommandQueue::Pushed CommandQueue::push(entities::ports::SendCommand command) {
  std::lock_guard lock(mutex_);
  if (closed_) return Pushed::kDropped;
  if (commands_.size() >= kMaxCommands) {
    // Once per overflow, not once per dropped command.
    if (!overflow_reported_) {
      overflow_reported_ = true;
      ZORVANE_LOG_WARN(kQueueTarget, "Sending task queue full: dropping commands");
    }
    return Pushed::kDropped;
  }
  commands_.push_back(std::move(command));
  // Still under the lock, so a size of 1 proves that this command found the queue empty.
  return commands_.size() == 1 ? Pushed::kFirst : Pushed::kAppended;
}

std::vector<entities::ports::SendCommand> CommandQueue::take_all() {
  std::vector<entities::ports::SendCommand> taken;
  std::lock_guard lock(mutex_);
  taken.swap(commands_);
  overflow_reported_ = false;
  return taken;
}

void CommandQueue::remove_liveliness(
    const zorvane::builtin::topic::ParticipantMessageDataKind& kind) {
  std::lock_guard lock(mutex_);
  std::erase_if(commands_, [&](const entities::ports::SendCommand& command) {
    const auto* liveliness = std::get_if<entities::ports::LivelinessMessage>(&command.payload);
    return liveliness != nullptr && liveliness->message && liveliness->message->kind == kind;
  });
}

void CommandQueue::close() {
  // Declared before the lock and therefore destroyed after it is released, so the dropped
  // commands' destructors run without holding the mutex.
  std::vector<entities::ports::SendCommand> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(commands_);
}

std::size_t CommandQueue::size() const {
  std::lock_guard lock(mutex_);
  return commands_.size();
}

}  // namespace zorvane::rtps::task
