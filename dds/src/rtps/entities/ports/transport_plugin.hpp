#pragma once

#include <span>

#include "rtps/types/locator.hpp"

namespace zorvane::rtps::entities::ports {

// A participant's transport, as the RTPS participant reaches it. Implemented by the transports;
// callable from any thread.
class TransportPlugin {
 public:
  virtual ~TransportPlugin() = default;

  // Drops whatever the transport keeps for a removed remote participant reached at `locators`
  // (its metatraffic unicast locators, then its default unicast ones). Never fails.
  virtual void forget_peer_locators(std::span<const types::Locator> locators) = 0;
};

}  // namespace zorvane::rtps::entities::ports
