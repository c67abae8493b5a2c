/*
 * Turns a locator kind into the short name that a refusal carries as its whole message; the IPv4
 * and IPv6 kinds of a protocol share one name, so the text cannot separate them.
 */
#include "rtps/transport/locator_kinds.hpp"

#include <string>

#include "types/locator.hpp"

namespace zorvane::rtps::transport {

std::string_view locator_kind_name(std::int32_t kind) {
  switch (kind) {
    case types::LOCATOR_KIND_UDPv4:
    case types::LOCATOR_KIND_UDPv6:
      return "UDP";
    case types::LOCATOR_KIND_TCPv4:
    case types::LOCATOR_KIND_TCPv6:
      return "TCP";
    case types::LOCATOR_KIND_SHM:
      return "SHM";
    default:
      return "UNKNOWN";
  }
}

IoError unsupported_locator_kind(std::int32_t kind) {
  return IoError(IoErrorKind::Unsupported, std::string(locator_kind_name(kind)));
}

}  // namespace zorvane::rtps::transport
