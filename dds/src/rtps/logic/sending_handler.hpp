#pragma once

#include <memory>
#include <optional>

#include "rtps/rtps_error.hpp"
#include "rtps/task/sending_command.hpp"
#include "rtps/task/sending_handler.hpp"
#include "rtps/types/entity_id.hpp"
#include "rtps/types/guid.hpp"

namespace zorvane::rtps::logic {

// Kind of the command that asks the sending task for a writer's HEARTBEAT to its reliable
// matched readers.
inline constexpr std::uint8_t kHeartbeatCommand = 7;

// The command of kind 7: the writer's entity id as its four bytes.
task::SendingCommand heartbeat_command(const types::EntityId& writer_id);
// The writer id of a kind-7 command; nothing for another kind or a payload of another length.
std::optional<types::EntityId> parse_heartbeat_command(const task::SendingCommand& command);

// The writer-liveliness logic of a participant, as its writers reach it.
class WlpLogic {
 public:
  virtual ~WlpLogic() = default;
  // Refreshes the state of a writer registered with the liveliness protocol; an error when it
  // is not registered.
  virtual RtpsResult<void> assert_writer_liveliness(const types::Guid& writer_guid) = 0;
  // Sends a liveliness message for the local writer `writer_id`.
  virtual RtpsResult<void> send_heartbeat(const types::EntityId& writer_id) = 0;
  // Stops the liveliness handling of a local writer that is being removed.
  virtual RtpsResult<void> unregister_local_writer(const types::Guid& writer_guid) = 0;
  // Stops the liveliness monitoring of a writer whose data this participant received.
  virtual RtpsResult<void> unregister_monitored_writer(const types::Guid& writer_guid) = 0;
};

using SendingHandler = task::SendingHandler;

// The participant GUID under which a sending handler is registered: the prefix with the
// participant's entity id 00 00 01 c1.
types::Guid participant_guid(const types::GuidPrefix& prefix);

// The process-wide map of sending handlers. The map holds handlers weakly: a handler that is
// gone is not found. Thread-safe.
void register_sending_handler(const types::Guid& participant,
                              std::weak_ptr<SendingHandler> handler);
// Removes the entry of `participant` (none is no error).
void unregister_sending_handler(const types::Guid& participant);
// The handler registered for `participant`; null when none is there.
std::shared_ptr<SendingHandler> lookup_sending_handler(const types::Guid& participant);

}  // namespace zorvane::rtps::logic
