/*
 * Narrows a transport listener to its UDP socket and runs the shared listening loop on it,
 * treating shared-memory and stream listeners as fatal faults.
 */
#include "fatal.hpp"
#include "rtps/task/discovery_traffic/listening_loop_internal.hpp"
#include "rtps/transport/udp/udp_listener.hpp"

namespace zorvane::rtps::task::discovery_traffic {

namespace {

using transport::TransportListener;

transport::udp::UDPListener& discovery_udp_form(TransportListener& listener) {
  if (std::holds_alternative<TransportListener::Shm>(listener.form)) {
    fatal("internal error: entered unreachable code: Shm is only used by user-data unicast");
  }
  if (std::holds_alternative<TransportListener::Tcp>(listener.form)) {
    fatal(
        "internal error: entered unreachable code: Stream is handled by the stream unicast "
        "listening task");
  }
  auto& udp = std::get<TransportListener::Udp>(listener.form).listener;
  if (!udp) fatal("A discovery listener without its UDP socket");
  return *udp;
}

}  // namespace

transport::IoResult<void> run_discovery_loop(TransportListener listener,
                                             const ListeningLoop& loop) {
  // The loop works on a reference into the listener, which this function owns by value, so the
  // socket stays alive until the loop has returned.
  return transport::listening::run_listening_loop(discovery_udp_form(listener), loop);
}

}  // namespace zorvane::rtps::task::discovery_traffic
