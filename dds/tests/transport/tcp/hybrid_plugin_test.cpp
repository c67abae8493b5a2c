// The hybrid plugin: TCP locators on a port the system chooses (or the one configured), UDP
// locators refused, the multicast and the stream listener handed out once each.
#include <string>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "rtps/transport/hybrid/hybrid_transport_plugin.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::rtps::transport::hybrid {
namespace {

// Builds plugins from one set of loopback settings and checks what they expose: two on ports the
// system picks, then two competing for one configured port. The checks run in order in
// hybrid_shape, which returns "ok" or a text naming the first one that failed. The test hands that
// function to run_in_private_network and expects the "ok".
HybridPluginSettings hybrid_settings() {
  HybridPluginSettings settings;
  settings.unicast_bind_address = "127.0.0.1";
  settings.addresses = {"127.0.0.1"};
  return settings;
}

std::string hybrid_shape() {
  auto a = HybridTransportPlugin::create(hybrid_settings());
  auto b = HybridTransportPlugin::create(hybrid_settings());
  if (!a || !b) return "create: " + (a ? b.error() : a.error()).to_string();
  const std::uint16_t port = *(*a)->stream_port();
  // Both plugins are alive at once with equal settings, so equal ports here would mean the port
  // was fixed, not chosen.
  if (port == 0 || port == 7400 || *(*b)->stream_port() == port) return "ports not chosen";
  const auto locator = types::Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, {127, 0, 0, 1}, port);
  if ((*a)->default_unicast_locators() != std::vector{locator} ||
      (*a)->metatraffic_unicast_locators() != std::vector{locator}) {
    return "not the TCP locators";
  }
  if ((*a)->participant_id() != 0 || (*b)->participant_id() != 0) return "participant id";
  // Same address and port as the accepted locator: only the kind differs, so only the kind can
  // explain the refusal.
  auto udp = locator;
  udp.kind = types::LOCATOR_KIND_UDPv4;
  const auto refused = (*a)->send(std::vector<std::uint8_t>(40), SendDestination::to_locator(udp));
  if (refused || refused.error().kind() != IoErrorKind::Unsupported ||
      refused.error().message() != "UDP") {
    return "a UDP locator was not refused";
  }
  // The operands run left to right: the first call takes the listener, the second must find none.
  if (!(*a)->take_discovery_multicast_listener() || (*a)->take_discovery_multicast_listener()) {
    return "multicast listener";
  }
  if (!(*a)->take_stream_listener() || (*a)->take_stream_listener()) return "stream listener";
  if ((*a)->take_discovery_unicast_listener() || (*a)->take_user_unicast_listener()) {
    return "a unicast UDP listener";
  }

  auto fixed = hybrid_settings();
  fixed.config.bind_port = 7555;
  auto first = HybridTransportPlugin::create(fixed);
  if (!first || (*first)->stream_port() != 7555) return "bind port not used";
  // `first` still holds 7555 at this point, which is what makes the second bind fail.
  auto second = HybridTransportPlugin::create(fixed);
  if (second || !second.error().transport_error() ||
      second.error().transport_error()->code != TransportErrorCode::TcpBindFailed) {
    return "a second participant on 7555";
  }
  return "ok";
}

TEST(HybridTransportPluginTest, TcpLocatorsOnChosenPortsAndOneOfEachListener) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      rtps::dcps_bridge::bridge_testing::run_in_private_network({}, dir.path(), hybrid_shape));
}

}  // namespace
}  // namespace zorvane::rtps::transport::hybrid
