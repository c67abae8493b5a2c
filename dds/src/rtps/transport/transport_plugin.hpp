#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/send_destination.hpp"
#include "rtps/transport/transport_listener.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::transport {

// A participant's transport: how its RTPS messages travel (UDP, TCP with optional TLS, shared
// memory, or the hybrid of TCP unicast and UDP discovery). Built by the DCPS bridge, then held
// shared by the bridge, the protocol logic and the sending task. Every operation may be called
// from any thread, concurrently: each mutable part of a plugin has its own lock.
class TransportPlugin {
 public:
  virtual ~TransportPlugin() = default;

  // Sends one RTPS message. `Multicast` never fails (group and peer errors are dropped); a
  // locator of a kind the plugin does not carry fails with `Unsupported` and the kind's name,
  // nothing sent.
  virtual IoResult<void> send(std::span<const std::uint8_t> message,
                              const SendDestination& destination) = 0;
  // True when the plugin can send to the locator's kind.
  virtual bool supports_locator(const types::Locator& locator) const = 0;
  // Where this participant receives discovery unicast traffic.
  virtual std::vector<types::Locator> metatraffic_unicast_locators() const = 0;
  // Where this participant receives user unicast traffic.
  virtual std::vector<types::Locator> default_unicast_locators() const = 0;
  // The byte count that seeds the send credit, when the plugin knows one.
  virtual std::optional<std::uint64_t> send_credit_hint() const = 0;
  // Each listener leaves the plugin once: a second take yields nothing.
  virtual std::optional<TransportListener> take_discovery_multicast_listener() = 0;
  virtual std::optional<TransportListener> take_discovery_unicast_listener() = 0;
  virtual std::optional<TransportListener> take_user_unicast_listener() = 0;
  virtual std::optional<TransportListener> take_stream_listener() = 0;
  // The local port of the sending socket; 0 when it cannot be read.
  virtual std::uint16_t sender_port() const = 0;
  // The TCP port, on the stream transports.
  virtual std::optional<std::uint16_t> stream_port() const = 0;
  // The participant id the plugin settled on (UDP and shared memory: the first id whose ports
  // could be bound).
  virtual std::uint32_t participant_id() const = 0;
  // Closes the sending side and the listeners not taken; later sends fail.
  virtual void shutdown() = 0;
  // Forgets what the plugin keeps for a remote participant that is gone, reached at `locators`
  // (its metatraffic unicast locators, then its default unicast ones). Never fails.
  virtual void remove_remote_locators(std::span<const types::Locator> locators) = 0;
};

}  // namespace zorvane::rtps::transport
