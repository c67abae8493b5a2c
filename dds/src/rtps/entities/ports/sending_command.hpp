#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rtps/types/entity_id.hpp"
#include "rtps/types/sequence_number.hpp"

namespace zorvane::rtps::entities::ports {

// One request to a participant's sending task: a kind byte and a payload whose form the kind
// fixes.
struct SendingCommand {
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;

  friend bool operator==(const SendingCommand&, const SendingCommand&) = default;
};

// Kind of the command that tells a writer's matched readers that a change is gone.
inline constexpr std::uint8_t kRemovedChangeCommand = 11;

// The payload of a removed-change command.
struct RemovedChange {
  types::SequenceNumber sequence_number;
  types::EntityId writer_id;

  friend bool operator==(const RemovedChange&, const RemovedChange&) = default;
};

// The command of kind 11: the flag byte 1, the sequence number (high, then low, little-endian)
// and the writer's entity id as its four bytes.
SendingCommand removed_change_command(const RemovedChange& removed);
// The payload of a kind-11 command; nothing for another kind, a short payload or a flag other
// than 1.
std::optional<RemovedChange> parse_removed_change_command(const SendingCommand& command);

// Kind of the command that asks the sending task for a writer's HEARTBEAT to its reliable
// matched readers.
inline constexpr std::uint8_t kHeartbeatCommand = 7;

// The command of kind 7: the writer's entity id as its four bytes.
SendingCommand heartbeat_command(const types::EntityId& writer_id);
// The writer id of a kind-7 command; nothing for another kind or a payload of another length.
std::optional<types::EntityId> parse_heartbeat_command(const SendingCommand& command);

// The command queue of a participant's sending task, as the RTPS endpoints post to it.
// `send_command` only queues and wakes the task, never waits for the sending; callable from
// any thread.
class SendingCommandQueue {
 public:
  virtual ~SendingCommandQueue() = default;
  virtual void send_command(SendingCommand command) = 0;
};

}  // namespace zorvane::rtps::entities::ports
