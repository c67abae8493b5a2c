#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "rtps/task/discovery_traffic/discovery_handlers.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"
#include "rtps/transport/transport_listener.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::task::discovery_traffic {

// What the discovery threads of one participant are started with.
struct DiscoveryListeningSetup {
  std::shared_ptr<DiscoveryHandlers> handlers{};
  // The participant's prefix: its own messages are passed over, and its thread monitor lists
  // the threads.
  types::GuidPrefix guid_prefix{};
  std::uint32_t domain_id = 0;
  // The cells the owner wakes the threads through at shutdown; never null.
  std::shared_ptr<utils::threads::WakerCell> multicast_waker{};
  std::shared_ptr<utils::threads::WakerCell> unicast_waker{};
};

// The threads started; each empty when its listener was not given. Dropping a handle requests
// its thread's stop, wakes it and joins it.
struct DiscoveryListeningThreads {
  std::unique_ptr<utils::threads::InternalThread> multicast;
  std::unique_ptr<utils::threads::InternalThread> unicast;
};

// Starts "discovery_traffic_multicast_listening" over `multicast` and
// "discovery_traffic_unicast_listening" over `unicast`, each owning its listener and running
// until the participant's stop flag is set (or its handle's stop is requested). Stream
// listeners have their own thread, which serves the discovery unicast traffic too. The process
// ends when a thread cannot be started.
DiscoveryListeningThreads start_discovery_listening(
    const DiscoveryListeningSetup& setup, std::optional<transport::TransportListener> multicast,
    std::optional<transport::TransportListener> unicast);

}  // namespace zorvane::rtps::task::discovery_traffic
