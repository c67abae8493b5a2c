#include "common/env.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/builtin/data/local_addresses.hpp"
#include "rtps/dcps_bridge/transport_builders.hpp"
#include "rtps/dcps_bridge/transport_choice.hpp"
#include "rtps/transport/shm/shm_transport_plugin.hpp"

namespace zorvane::rtps::dcps_bridge {

TransportResult build_shm_transport(const transport::socket::NetworkContext& socket,
                                    const infrastructure::qos::DomainParticipantQos& qos) {
  // The writers take a shared-memory locator only when its address is one of this host's:
  // know them before the first remote is heard. Without the list only loopback counts.
  (void)builtin::data::local_addresses().refresh();
  auto plugin = transport::shm::ShmTransportPlugin::create(
      {.udp = {.domain_id = socket.domain_id,
               .start_participant_id = socket.start_participant_id,
               .unicast_bind_address = socket.unicast_bind_address(),
               .multicast_interface_address = socket.multicast_interface_address(),
               .addresses = socket.addresses,
               .multicast_ttl = multicast_ttl_from_qos(qos.property)},
       .ring_capacity = common::env_shm_buffer_size(),
       .segment_name = {}});
  if (!plugin) return tl::unexpected(plugin.error());
  return std::shared_ptr<transport::TransportPlugin>(std::move(*plugin));
}

}  // namespace zorvane::rtps::dcps_bridge
