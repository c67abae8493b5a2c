#pragma once

// The stream listening thread of a TCP (or hybrid) participant, "stream_unicast_listening":
// all the participant's incoming traffic arrives on its one TCP port, and each frame goes, on
// this thread, to the discovery unicast processing or to the user-traffic dispatch.

#include <memory>
#include <string_view>

#include "rtps/logic/user_traffic.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/transport_listener.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::rtps::task::stream_listening {

inline constexpr std::string_view kStreamListeningThreadName = "stream_unicast_listening";
inline constexpr std::string_view kStreamListeningTarget =
    "zorvane::rtps::task::stream_listening::stream_unicast_listening_task";

struct StreamUnicastListeningTask {
  std::weak_ptr<entities::participant::RtpsParticipant> participant;
  // Its `process_message` serves the discovery frames.
  discovery_traffic::DiscoveryUnicastListeningTask discovery;
  logic::UserTrafficProcessor user;
  // Shared with the owner, which wakes the thread through it at shutdown.
  std::shared_ptr<utils::threads::WakerCell> waker_cell;

  // Serves `listener` (the `Tcp` form; another is a fatal fault) until the participant's stop
  // flag is seen. `Other` "Participant already dropped" when the participant is gone as it
  // starts; a failed poll ends it with its error.
  transport::IoResult<void> run(transport::TransportListener listener,
                                const utils::threads::StopToken* thread_stop = nullptr) const;
};

// Starts the thread, listed by the participant's thread monitor; it owns the task and the
// listener and drops the loop's result. Stopping the handle wakes it through the task's cell
// and joins it. The process ends with "Failed to create stream unicast listening thread" when
// the thread cannot be started.
std::unique_ptr<utils::threads::InternalThread> start_stream_listening(
    StreamUnicastListeningTask task, transport::TransportListener listener);

}  // namespace zorvane::rtps::task::stream_listening
