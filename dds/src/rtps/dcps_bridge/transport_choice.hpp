#pragma once

#include <cstdint>

#include "common/transport_kind.hpp"

namespace zorvane::infrastructure {
struct PropertyQosPolicy;
}

namespace zorvane::rtps::dcps_bridge {

// The transport of a new participant: the first "zorvane.transport" property when its value
// names one (letters in any case); an invalid value ends the search unreported; without a
// deciding property, ZORVANE_TRANSPORT (read once per process, udp by default).
common::TransportKind choose_transport(const infrastructure::PropertyQosPolicy& properties);

// The multicast time-to-live of the UDP-based transports: the first
// "zorvane.transport.UDPv4.multicast_ttl" property when it is a decimal 0-255 (one leading "+"
// allowed), else ZORVANE_MULTICAST_TTL, else 1.
std::uint8_t multicast_ttl_from_qos(const infrastructure::PropertyQosPolicy& properties);

}  // namespace zorvane::rtps::dcps_bridge
