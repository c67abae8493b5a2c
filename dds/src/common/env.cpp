/*
 * Turns environment text into typed settings. Each reader fetches its text through read_env, so
 * overrides set by the functions at the end win over the real environment, and then parses it to a
 * value or to nothing. Three settings are kept in function-local statics, so an override for one
 * of them must be in place before its first use.
 */
#include "common/env.hpp"

#include <sys/stat.h>

#include "common/env_access.hpp"
#include "common/log.hpp"
#include "common/text_parse.hpp"

namespace zorvane::common {

namespace {

constexpr std::string_view kTarget = "zorvane::common::env";
constexpr std::int32_t kMaxMessageSize = 65000;
constexpr std::uint64_t kDefaultShmBufferSize = 1048576;

// Unset text and text that does not parse as T look the same to the caller, and nothing is logged.
// T sets the range: 256 is refused for an 8-bit setting.
template <class T>
std::optional<T> env_integer(std::string_view name) {
  auto text = read_env(name);
  if (!text) return std::nullopt;
  auto value = parse_decimal<T>(*text);
  if (!value) return std::nullopt;
  return *value;
}

// Text other than the two accepted words counts as false here, whereas env_bool keeps "false" and
// unrecognised text apart.
bool env_true(std::string_view name) {
  auto text = read_env(name);
  if (!text) return false;
  const std::string lowered = ascii_lower(*text);
  return lowered == "1" || lowered == "true";
}

}  // namespace

std::vector<std::string> qos_profile_paths() {
  std::vector<std::string> paths;
  if (auto text = read_env("DDS_QOS_PROFILE")) {
    std::string_view rest = *text;
    // For "a.json: ,b.json" the pieces are "a.json", a blank that is trimmed and dropped, and
    // "b.json".
    while (true) {
      const std::size_t cut = rest.find_first_of(":,");
      const std::string_view piece = trim_whitespace(rest.substr(0, cut));
      if (!piece.empty()) paths.emplace_back(piece);
      // Must come before the cut is removed: npos + 1 wraps to 0, so the loop would go over the
      // last piece forever.
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  struct stat info {};
  // The file is looked up only when the variable gave no path, relative to the working directory
  // at the time of the call.
  if (paths.empty() && ::stat("USER_QOS_PROFILES.json", &info) == 0) {
    paths.emplace_back("USER_QOS_PROFILES.json");
  }
  return paths;
}

bool env_use_loopback_interface() { return env_true("ZORVANE_USE_LOOPBACK_INTERFACE"); }

bool env_force_loopback_multicast() { return env_true("ZORVANE_FORCE_LOOPBACK_MULTICAST"); }

std::vector<SocketAddress> env_initial_peers() {
  auto text = read_env("ZORVANE_INITIAL_PEERS");
  if (!text) return {};
  return parse_socket_address_list(*text);
}

std::optional<std::uint8_t> env_multicast_ttl() {
  return env_integer<std::uint8_t>("ZORVANE_MULTICAST_TTL");
}

std::optional<std::int32_t> env_data_frag_size() {
  return env_integer<std::int32_t>("ZORVANE_DATA_FRAG_SIZE");
}

std::optional<std::uint32_t> env_max_remote_participants() {
  return env_integer<std::uint32_t>("ZORVANE_MAX_REMOTE_PARTICIPANTS");
}

std::optional<std::int32_t> env_max_message_size() {
  return env_integer<std::int32_t>("ZORVANE_MAX_MESSAGE_SIZE");
}

std::int32_t max_message_size() {
  auto size = env_max_message_size();
  // An unacceptable size is replaced, not moved to the nearest limit: 0 gives 65000, not 1.
  if (size && *size >= 1 && *size <= kMaxMessageSize) return *size;
  return kMaxMessageSize;
}

std::optional<bool> env_bool(std::string_view name) {
  auto text = read_env(name);
  if (!text) return std::nullopt;
  const std::string lowered = ascii_lower(*text);
  if (lowered == "1" || lowered == "true") return true;
  if (lowered == "0" || lowered == "false") return false;
  return std::nullopt;
}

std::optional<std::uint32_t> env_nack_frag_response_delay_ms() {
  return env_integer<std::uint32_t>("ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS");
}

std::optional<std::uint32_t> env_nack_frag_retry_ms() {
  return env_integer<std::uint32_t>("ZORVANE_NACK_FRAG_RETRY_MS");
}

std::optional<std::uint32_t> env_nack_frag_max_retries() {
  return env_integer<std::uint32_t>("ZORVANE_NACK_FRAG_MAX_RETRIES");
}

std::optional<std::uint32_t> env_nack_response_delay_ms() {
  return env_integer<std::uint32_t>("ZORVANE_NACK_RESPONSE_DELAY_MS");
}

std::optional<std::uint32_t> env_send_credit_backstop_ms() {
  return env_integer<std::uint32_t>("ZORVANE_SEND_CREDIT_BACKSTOP_MS");
}

std::optional<Ipv4Address> env_external_address() {
  auto text = read_env("ZORVANE_EXTERNAL_ADDRESS");
  // An empty variable counts as unset and stays silent; only text that fails to parse is logged.
  if (!text || text->empty()) return std::nullopt;
  auto address = parse_ipv4(*text);
  if (!address) {
    ZORVANE_LOG_ERROR(kTarget,
                      "Invalid ZORVANE_EXTERNAL_ADDRESS value '{}': {}. Falling back to default.",
                      *text, address.error());
    return std::nullopt;
  }
  return *address;
}

std::optional<std::uint16_t> env_port(std::string_view name) {
  auto text = read_env(name);
  if (!text || text->empty()) return std::nullopt;
  auto port = parse_decimal<std::uint16_t>(*text);
  // The 16-bit parse is also the range check: 70000 is logged and gives nothing, while 0 is passed
  // on.
  if (!port) {
    ZORVANE_LOG_ERROR(kTarget, "Invalid {} value '{}': {}. Falling back to default.", name, *text,
                      describe(port.error()));
    return std::nullopt;
  }
  return *port;
}

std::optional<std::uint64_t> env_sedp_heartbeat_ms() {
  static const std::optional<std::uint64_t> value = []() -> std::optional<std::uint64_t> {
    auto text = read_env("ZORVANE_SEDP_HEARTBEAT_MS");
    if (!text) return std::nullopt;
    // Trimmed here because env_integer hands its text to the parser as it is. Zero is treated as
    // unset, so callers never receive an interval of 0.
    auto ms = parse_decimal<std::uint64_t>(trim_whitespace(*text));
    if (!ms || *ms == 0) return std::nullopt;
    return *ms;
  }();
  return value;
}

TransportKind env_transport() {
  static const TransportKind value = [] {
    auto text = read_env("ZORVANE_TRANSPORT");
    if (!text) return TransportKind::Udp;
    return parse_transport_type(*text).value_or(TransportKind::Udp);
  }();
  return value;
}

std::uint64_t env_shm_buffer_size() {
  static const std::uint64_t value =
      env_integer<std::uint64_t>("ZORVANE_SHM_BUFFER_SIZE").value_or(kDefaultShmBufferSize);
  return value;
}

void set_env_qos_profile(std::string_view path) {
  set_env_override("DDS_QOS_PROFILE", std::string(path));
}

void set_env_default_qos_profile(std::string_view profile) {
  set_env_override("DDS_DEFAULT_QOS_PROFILE", std::string(profile));
}

void set_env_multicast_ttl(std::uint8_t ttl) {
  // Stored as decimal text, because env_multicast_ttl parses it back. to_string widens the byte to
  // an int, so 5 becomes "5" and not a control character.
  set_env_override("ZORVANE_MULTICAST_TTL", std::to_string(ttl));
}

}  // namespace zorvane::common
