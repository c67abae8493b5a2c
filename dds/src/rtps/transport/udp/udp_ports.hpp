#pragma once

#include <cstdint>
#include <optional>

#include "common/ip_address.hpp"

namespace zorvane::rtps::transport::udp {

// The discovery multicast group of every domain.
inline constexpr common::Ipv4Address kDiscoveryMulticastGroup{239, 255, 0, 1};

// (7400 + 250 x domain id) modulo 65536.
std::uint16_t discovery_multicast_port(std::uint32_t domain_id);

// A unicast port: with a base, base + 2 x participant id saturated at 65535, whatever the
// domain; without one, (default_base + 250 x domain id + 2 x participant id) modulo 65536.
std::uint16_t unicast_port(std::optional<std::uint16_t> base, std::uint16_t default_base,
                           std::uint32_t domain_id, std::uint32_t participant_id);

// Discovery unicast: base ZORVANE_META_PORT, else 7410. Reads the variable on every call.
std::uint16_t metatraffic_unicast_port(std::uint32_t domain_id, std::uint32_t participant_id);
// User unicast: base ZORVANE_USER_PORT, else 7411. Reads the variable on every call.
std::uint16_t user_unicast_port(std::uint32_t domain_id, std::uint32_t participant_id);

}  // namespace zorvane::rtps::transport::udp
