#pragma once

#include <memory>
#include <variant>

namespace zorvane::rtps::transport {

namespace udp {
class UDPListener;
}
namespace shm {
class ShmListener;
}
namespace tcp {
class TcpStreamListener;
}

// A receiving endpoint a plugin hands to a listening thread, in one of three forms: a UDP
// socket, the user UDP socket together with a shared-memory reader, or the TCP stream
// listener. Moved out of the plugin by its take operation and owned by one listening thread
// from then on. The shared pointers only erase the listener's type for this interface (their
// deleters are fixed where the listener is made), so this header needs none of the transports.
struct TransportListener {
  struct Udp {
    std::shared_ptr<udp::UDPListener> listener;
  };
  struct Shm {
    std::shared_ptr<shm::ShmListener> listener;
  };
  struct Tcp {
    std::shared_ptr<tcp::TcpStreamListener> listener;
  };

  std::variant<Udp, Shm, Tcp> form;
};

}  // namespace zorvane::rtps::transport
