/*
 * Builds the TCP transport plugin from the network context, the participant's properties and its
 * TLS settings, and returns it as a plain TransportPlugin.
 */
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/transport_builders.hpp"
#include "rtps/transport/tcp/tcp_transport_plugin.hpp"

namespace zorvane::rtps::dcps_bridge {

// The plugin needs no provisional GUID prefix: nothing of it depends on the participant's.
TransportResult build_tcp_transport(const transport::socket::NetworkContext& socket,
                                    const infrastructure::qos::DomainParticipantQos& qos,
                                    SharedTlsConfig tls) {
  // No multicast interface or time-to-live is passed, unlike for the hybrid plugin. A null `tls`,
  // which is how tls_for_participant reports that none was configured, is handed on as it is.
  auto plugin = transport::tcp::TcpTransportPlugin::create(
      {.domain_id = socket.domain_id,
       .participant_id = 0,
       .unicast_bind_address = socket.unicast_bind_address(),
       .addresses = socket.addresses,
       .tls = std::move(tls),
       .config = transport::tcp::TcpConfig::from_properties(qos.property)});
  if (!plugin) return tl::unexpected(plugin.error());
  return std::shared_ptr<transport::TransportPlugin>(std::move(*plugin));
}

}  // namespace zorvane::rtps::dcps_bridge
