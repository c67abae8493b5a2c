#pragma once

// The environment variables that tune the middleware. Each reader reads anew on every call
// (the three marked read-once excepted) and answers a plain value, or nothing when the
// variable is unset, not UTF-8 or not acceptable; the user of the value picks its fall-back.
// Only env_external_address and env_port log a bad value. All readers and writers go through
// env_access and are thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ip_address.hpp"
#include "common/transport_kind.hpp"

namespace zorvane::common {

// DDS_QOS_PROFILE cut at ":" and ",", pieces trimmed, empty ones dropped. When that leaves
// nothing and "USER_QOS_PROFILES.json" exists in the working directory, that single name.
std::vector<std::string> qos_profile_paths();

// ZORVANE_USE_LOOPBACK_INTERFACE / ZORVANE_FORCE_LOOPBACK_MULTICAST: true exactly for "1" or
// "true" in any letter case.
bool env_use_loopback_interface();
bool env_force_loopback_multicast();

// ZORVANE_INITIAL_PEERS: comma-separated socket addresses, each trimmed; pieces that are not
// addresses are dropped.
std::vector<SocketAddress> env_initial_peers();

// ZORVANE_MULTICAST_TTL: 0 to 255.
std::optional<std::uint8_t> env_multicast_ttl();

// ZORVANE_DATA_FRAG_SIZE and ZORVANE_MAX_MESSAGE_SIZE as signed 32-bit values.
std::optional<std::int32_t> env_data_frag_size();
std::optional<std::int32_t> env_max_message_size();

// env_max_message_size when it lies in 1 to 65000, else 65000.
std::int32_t max_message_size();

// A switch: "1"/"true" is true, "0"/"false" is false, letters in any case.
std::optional<bool> env_bool(std::string_view name);

// Unsigned 32-bit millisecond and count settings of the reliability defaults.
std::optional<std::uint32_t> env_nack_frag_response_delay_ms();
std::optional<std::uint32_t> env_nack_frag_retry_ms();
std::optional<std::uint32_t> env_nack_frag_max_retries();
std::optional<std::uint32_t> env_nack_response_delay_ms();
std::optional<std::uint32_t> env_send_credit_backstop_ms();

// ZORVANE_MAX_REMOTE_PARTICIPANTS: how many remote participants a participant keeps.
std::optional<std::uint32_t> env_max_remote_participants();

// ZORVANE_EXTERNAL_ADDRESS in dotted form. A bad non-empty text is logged at error.
std::optional<Ipv4Address> env_external_address();

// A port variable (ZORVANE_META_PORT, ZORVANE_USER_PORT), unsigned 16-bit. A bad non-empty
// text is logged at error.
std::optional<std::uint16_t> env_port(std::string_view name);

// Read once per process, on first use; later changes are not seen. Safe when several threads
// ask first at once.
// ZORVANE_SEDP_HEARTBEAT_MS, trimmed, greater than 0.
std::optional<std::uint64_t> env_sedp_heartbeat_ms();
// ZORVANE_TRANSPORT through parse_transport_type; udp when unset or not a transport name.
TransportKind env_transport();
// ZORVANE_SHM_BUFFER_SIZE in bytes, 0 included; 1048576 when unset or not acceptable.
std::uint64_t env_shm_buffer_size();

// The settings the C API can change. Later reads see the new value (the read-once values
// excepted once read); the process environment itself is left alone.
void set_env_qos_profile(std::string_view path);
void set_env_default_qos_profile(std::string_view profile);
void set_env_multicast_ttl(std::uint8_t ttl);

}  // namespace zorvane::common
