/*
 * Decides which TLS settings a new participant gets from its properties and its transport kind.
 * Bad properties give an error, no TLS configuration gives a null pointer on whichever transport,
 * and a configuration is accepted only for TCP.
 */
#include <fmt/format.h>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/transport_builders.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

constexpr std::string_view kInvalidTlsPrefix =
    "Invalid TLS configuration in DomainParticipantQos: ";

std::string_view transport_name(common::TransportKind kind) {
  switch (kind) {
    case common::TransportKind::Udp:
      return "udp";
    case common::TransportKind::Tcp:
      return "tcp";
    case common::TransportKind::Hybrid:
      return "hybrid";
    case common::TransportKind::Shm:
      return "shm";
  }
  // Reached only by a value outside the cases above. Without a default label, compilers can warn
  // when a new kind is not handled.
  return "unknown";
}

}  // namespace

RtpsResult<SharedTlsConfig> tls_for_participant(
    common::TransportKind kind, const infrastructure::qos::DomainParticipantQos& qos) {
  auto config = transport::tcp::tls::TlsConfig::from_properties(qos.property);
  if (!config) {
    return rtps_fail(RtpsErrorCode::Io,
                     fmt::format("{}{}", kInvalidTlsPrefix, config.error().to_string()));
  }
  // The result has two layers: the outer one reports bad properties, and the inner one is empty
  // when no TLS was asked for, which is a success.
  if (!*config) return SharedTlsConfig{};
  // Only the TCP transport carries TLS; any other would send what TLS was asked to protect in
  // clear.
  if (kind != common::TransportKind::Tcp) {
    return rtps_fail(RtpsErrorCode::Io,
                     fmt::format("{}TLS is configured but the {} transport cannot carry it; use "
                                 "the tcp transport",
                                 kInvalidTlsPrefix, transport_name(kind)));
  }
  return std::make_shared<const transport::tcp::tls::TlsConfig>(std::move(**config));
}

}  // namespace zorvane::rtps::dcps_bridge
