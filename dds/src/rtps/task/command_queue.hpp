#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "builtin/topic/participant_message_data.hpp"
#include "rtps/entities/ports/send_command.hpp"

namespace zorvane::rtps::task {

// The commands waiting for a participant's sending task, in posting order; shared by its
// handler, which posts, and its thread, which takes them all at once. Each operation holds the
// lock only for itself. Thread-safe.
class CommandQueue {
 public:
  // Far above what a cycle of the task ever meets; a flood beyond it is dropped rather than
  // kept without bound.
  static constexpr std::size_t kMaxCommands = 1 << 16;

  enum class Pushed { kDropped, kAppended, kFirst };
  // Appends the command: kFirst when the queue was empty, so that the poster wakes the task
  // (a queue that holds commands has a wake-up pending already, or a task about to take them
  // after its drain); kDropped once the queue is closed or full.
  Pushed push(entities::ports::SendCommand command);
  // Every queued command, in posting order, leaving the queue empty.
  std::vector<entities::ports::SendCommand> take_all();
  // Removes the queued kind-0 commands whose participant message has `kind`, the others
  // keeping their order.
  void remove_liveliness(const zorvane::builtin::topic::ParticipantMessageDataKind& kind);
  // Drops every queued command and refuses every later one.
  void close();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<entities::ports::SendCommand> commands_;
  bool closed_ = false;
  bool overflow_reported_ = false;
};

}  // namespace zorvane::rtps::task
