#include <gtest/gtest.h>

#include <string>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/transport_builders.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using common::TransportKind;

infrastructure::qos::DomainParticipantQos qos_with_tls_files() {
  infrastructure::qos::DomainParticipantQos qos;
  qos.property.add_property("zorvane.tls.ca_file", "/certs/ca.pem", false);
  qos.property.add_property("zorvane.tls.cert_file", "/certs/cert.pem", false);
  qos.property.add_property("zorvane.tls.key_file", "/certs/key.pem", false);
  return qos;
}

TEST(TlsForParticipant, OnlyTheTcpTransportReceivesTheConfiguration) {
  auto qos = qos_with_tls_files();
  qos.property.add_property("zorvane.tls.server_name", "peer.example", false);
  const auto tls = tls_for_participant(TransportKind::Tcp, qos);
  ASSERT_TRUE(tls.has_value()) << tls.error().to_string();
  ASSERT_NE(*tls, nullptr);
  EXPECT_EQ((*tls)->ca_file, "/certs/ca.pem");
  EXPECT_EQ((*tls)->cert_file, "/certs/cert.pem");
  EXPECT_EQ((*tls)->key_file, "/certs/key.pem");
  EXPECT_EQ((*tls)->server_name, "peer.example");
  EXPECT_TRUE((*tls)->verify_peer);

  for (const auto& [kind, name] :
       {std::pair{TransportKind::Udp, "udp"}, std::pair{TransportKind::Shm, "shm"},
        std::pair{TransportKind::Hybrid, "hybrid"}}) {
    SCOPED_TRACE(name);
    const auto refused = tls_for_participant(kind, qos);
    ASSERT_FALSE(refused.has_value()) << "TLS settings must not be dropped silently";
    EXPECT_EQ(refused.error().code(), RtpsErrorCode::Io);
    EXPECT_EQ(refused.error().message(),
              std::string("Invalid TLS configuration in DomainParticipantQos: TLS is configured "
                          "but the ") +
                  name + " transport cannot carry it; use the tcp transport");
  }
}

TEST(TlsForParticipant, NoTlsPropertiesMeanNoConfigurationOnAnyTransport) {
  infrastructure::qos::DomainParticipantQos qos;
  qos.property.add_property("zorvane.tls.verify_peer", "false", false);
  for (const auto kind :
       {TransportKind::Udp, TransportKind::Tcp, TransportKind::Hybrid, TransportKind::Shm}) {
    const auto tls = tls_for_participant(kind, qos);
    ASSERT_TRUE(tls.has_value()) << tls.error().to_string();
    EXPECT_EQ(*tls, nullptr);
  }
}

TEST(TlsForParticipant, AnInvalidConfigurationFailsCreationWithItsDisplay) {
  infrastructure::qos::DomainParticipantQos missing_ca;
  missing_ca.property.add_property("zorvane.tls.cert_file", "/certs/cert.pem", false);
  auto bad_verify = qos_with_tls_files();
  bad_verify.property.add_property("zorvane.tls.verify_peer", "yes", false);
  for (const auto kind : {TransportKind::Tcp, TransportKind::Udp}) {
    const auto missing = tls_for_participant(kind, missing_ca);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), RtpsErrorCode::Io);
    EXPECT_EQ(missing.error().message(),
              "Invalid TLS configuration in DomainParticipantQos: Transport Error [780] "
              "TlsMissingProperty: TLS property 'zorvane.tls.ca_file' is required");
    const auto refused = tls_for_participant(kind, bad_verify);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "Invalid TLS configuration in DomainParticipantQos: Transport Error [783] "
              "TlsConfigError: TLS property 'zorvane.tls.verify_peer' must be 'true' or "
              "'false', got 'yes'");
  }
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
