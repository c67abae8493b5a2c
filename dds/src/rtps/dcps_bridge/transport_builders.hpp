#pragma once

#include <memory>

#include "common/transport_kind.hpp"
#include "rtps/rtps_error.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/socket/network_context.hpp"

namespace zorvane::infrastructure::qos {
struct DomainParticipantQos;
}
namespace zorvane::rtps::transport::tcp::tls {
struct TlsConfig;
}

namespace zorvane::rtps::dcps_bridge {

using TransportResult = transport::IoResult<std::shared_ptr<transport::TransportPlugin>>;
using SharedTlsConfig = std::shared_ptr<const transport::tcp::tls::TlsConfig>;

// The TLS settings of a new participant on transport `kind`: none when its properties name no
// TLS file. A configuration the properties get wrong, or TLS asked of a transport that cannot
// carry it, fails creation rather than letting the participant send in clear.
RtpsResult<SharedTlsConfig> tls_for_participant(
    common::TransportKind kind, const infrastructure::qos::DomainParticipantQos& qos);

// One builder per transport; each settles the participant id its own way.
TransportResult build_udp_transport(const transport::socket::NetworkContext& socket,
                                    const infrastructure::qos::DomainParticipantQos& qos);
TransportResult build_shm_transport(const transport::socket::NetworkContext& socket,
                                    const infrastructure::qos::DomainParticipantQos& qos);
TransportResult build_tcp_transport(const transport::socket::NetworkContext& socket,
                                    const infrastructure::qos::DomainParticipantQos& qos,
                                    SharedTlsConfig tls);
TransportResult build_hybrid_transport(const transport::socket::NetworkContext& socket,
                                       const infrastructure::qos::DomainParticipantQos& qos);

}  // namespace zorvane::rtps::dcps_bridge
