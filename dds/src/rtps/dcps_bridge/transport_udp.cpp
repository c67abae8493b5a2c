/*
 * Builds the UDP transport plugin from the network context and the participant's properties, and
 * returns it as a plain TransportPlugin, passing a creation error on.
 */
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/transport_builders.hpp"
#include "rtps/dcps_bridge/transport_choice.hpp"
#include "rtps/transport/udp/udp_transport_plugin.hpp"

namespace zorvane::rtps::dcps_bridge {

TransportResult build_udp_transport(const transport::socket::NetworkContext& socket,
                                    const infrastructure::qos::DomainParticipantQos& qos) {
  // The context supplies only the id to start from, so the id finally used is settled inside the
  // plugin's creation and may differ from it.
  auto plugin = transport::udp::UdpTransportPlugin::create(
      {.domain_id = socket.domain_id,
       .start_participant_id = socket.start_participant_id,
       .unicast_bind_address = socket.unicast_bind_address(),
       .multicast_interface_address = socket.multicast_interface_address(),
       .addresses = socket.addresses,
       .multicast_ttl = multicast_ttl_from_qos(qos.property)});
  if (!plugin) return tl::unexpected(plugin.error());
  return std::shared_ptr<transport::TransportPlugin>(std::move(*plugin));
}

}  // namespace zorvane::rtps::dcps_bridge
