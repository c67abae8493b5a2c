/*
 * Builds the hybrid transport plugin from the network context and the participant's QoS, and
 * returns it as a plain TransportPlugin, passing a creation error on.
 */
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/transport_builders.hpp"
#include "rtps/dcps_bridge/transport_choice.hpp"
#include "rtps/transport/hybrid/hybrid_transport_plugin.hpp"

namespace zorvane::rtps::dcps_bridge {

TransportResult build_hybrid_transport(const transport::socket::NetworkContext& socket,
                                       const infrastructure::qos::DomainParticipantQos& qos) {
  // The participant id is fixed at 0 instead of starting from the context's start_participant_id.
  // The TCP settings and the multicast time-to-live are both read from the same property list.
  auto plugin = transport::hybrid::HybridTransportPlugin::create(
      {.domain_id = socket.domain_id,
       .participant_id = 0,
       .unicast_bind_address = socket.unicast_bind_address(),
       .multicast_interface_address = socket.multicast_interface_address(),
       .addresses = socket.addresses,
       .config = transport::tcp::TcpConfig::from_properties(qos.property),
       .multicast_ttl = multicast_ttl_from_qos(qos.property)});
  if (!plugin) return tl::unexpected(plugin.error());
  return std::shared_ptr<transport::TransportPlugin>(std::move(*plugin));
}

}  // namespace zorvane::rtps::dcps_bridge
