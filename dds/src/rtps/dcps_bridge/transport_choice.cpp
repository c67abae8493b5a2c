/*
 * Picks a new participant's transport kind and multicast time-to-live, looking in its QoS
 * properties first and falling back to the environment.
 */
#include "rtps/dcps_bridge/transport_choice.hpp"

#include "common/env.hpp"
#include "common/text_parse.hpp"
#include "infrastructure/participant_properties.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

constexpr std::string_view kTransportProperty = "zorvane.transport";
constexpr std::uint8_t kDefaultMulticastTtl = 1;

}  // namespace

common::TransportKind choose_transport(const infrastructure::PropertyQosPolicy& properties) {
  for (const auto& entry : properties.value) {
    // Only the first entry with this name counts: given "bogus" and then "udp", the second is not
    // read and the environment decides.
    if (entry.name != kTransportProperty) continue;
    if (auto kind = common::parse_transport_type(entry.value)) return *kind;
    break;  // an invalid value stops the search, unreported
  }
  return common::env_transport();
}

std::uint8_t multicast_ttl_from_qos(const infrastructure::PropertyQosPolicy& properties) {
  if (auto text = properties.find_property(infrastructure::kMulticastTtlProperty)) {
    // A value that does not fit, such as 256, is not clamped; it falls through to the environment
    // and then to 1.
    if (auto ttl = common::parse_decimal<std::uint8_t>(*text)) return *ttl;
  }
  return common::env_multicast_ttl().value_or(kDefaultMulticastTtl);
}

}  // namespace zorvane::rtps::dcps_bridge
