#pragma once

// What the tests of the listening threads share: waiting for a condition, and a UDP listener
// handed over as a transport hands it, with a view that tells when its thread let it go.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/transport_listener.hpp"
#include "rtps/transport/udp/udp_listener.hpp"

namespace zorvane::rtps::task::listening_testing {

inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A listener and a weak view of it: it expires once the thread that owns it has ended.
struct HandedListener {
  transport::TransportListener listener;
  std::weak_ptr<transport::udp::UDPListener> view;
  std::uint16_t port = 0;
};

inline HandedListener handed(transport::IoResult<transport::udp::UDPListener> made) {
  if (!made) return {};
  auto shared = std::make_shared<transport::udp::UDPListener>(std::move(*made));
  const std::uint16_t port = shared->port();
  std::weak_ptr<transport::udp::UDPListener> view = shared;
  return {transport::TransportListener{transport::TransportListener::Udp{std::move(shared)}}, view,
          port};
}

// On a free port of the loopback host.
inline HandedListener unicast_listener() {
  return handed(transport::udp::UDPListener::new_unicast(0));
}

}  // namespace zorvane::rtps::task::listening_testing
