// The TCP plugin's ports, locators and own-address path, in a private network namespace so
// that the fixed ports of domain 0 are free.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "rtps/transport/tcp/tcp_transport_plugin.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::rtps::transport::tcp {
namespace {

using types::Locator;

// `port` has three meanings: empty derives the port from the domain, 0 lets the system choose a
// free one, and another number is used as it is. Tests that need no fixed number pass 0.
TcpPluginSettings loopback_settings(std::uint32_t domain, std::optional<std::uint16_t> port) {
  TcpPluginSettings settings;
  settings.domain_id = domain;
  settings.addresses = {"127.0.0.1"};
  settings.unicast_bind_address = "127.0.0.1";
  settings.config.bind_port = port;
  return settings;
}

Locator tcp_locator(std::uint16_t port) {
  return Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, {127, 0, 0, 1}, port);
}

// `length` must be at least 4 for the copy, and at least 20 for the message to pass the frame
// encoder as an RTPS message.
std::vector<std::uint8_t> rtps_bytes(std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 1);
  std::memcpy(bytes.data(), "RTPS", 4);
  return bytes;
}

// Returns "ok" or the text of the first check that failed. The plugins stay alive until the
// function returns, and the later steps depend on it: `first` has to hold port 7400 while `second`
// tries for it.
std::string ports_and_locators() {
  auto first = TcpTransportPlugin::create(loopback_settings(0, std::nullopt));
  if (!first) return "domain 0: " + first.error().to_string();
  if ((*first)->stream_port() != 7400 || (*first)->sender_port() != 7400) return "not on 7400";
  if ((*first)->default_unicast_locators() != std::vector{tcp_locator(7400)}) return "locators";
  auto domain1 = TcpTransportPlugin::create(loopback_settings(1, std::nullopt));
  // The RTPS port rule adds 250 for each domain: 7400 + 250 * 1 = 7650.
  if (!domain1 || (*domain1)->stream_port() != 7650) return "domain 1 not on 7650";

  // With a port derived from the domain there is no move to another one: creation fails when it is
  // taken. Only the start of the message is compared, as the system's own reason follows the
  // colon.
  auto second = TcpTransportPlugin::create(loopback_settings(0, std::nullopt));
  if (second) return "a second participant got port 7400";
  const auto& error = second.error().transport_error();
  if (!error || error->code != TransportErrorCode::TcpBindFailed ||
      !error->message.starts_with("Failed to bind TCP listener on port 7400 (domain=0): ")) {
    return "second: " + second.error().to_string();
  }

  auto chosen = TcpTransportPlugin::create(loopback_settings(0, 0));
  if (!chosen) return "port 0: " + chosen.error().to_string();
  // The port actually bound, not the 0 that was asked for, has to be the one announced to others.
  const std::uint16_t port = *(*chosen)->stream_port();
  if (port == 0 || (*chosen)->sender_port() != port) return "no chosen port";
  if ((*chosen)->metatraffic_unicast_locators() != std::vector{tcp_locator(port)}) {
    return "chosen port not in the locators";
  }
  // The two calls run in order: the first must hand the listener over, and the second must find
  // nothing left to take.
  if (!(*chosen)->take_stream_listener() || (*chosen)->take_stream_listener()) {
    return "the listener left more than once";
  }

  // A public address replaces the bound one in both locator lists, port included: 9000 is
  // announced although the system chose the listening port.
  auto settings = loopback_settings(0, 0);
  settings.config.public_address = common::SocketAddressV4{{203, 0, 113, 7}, 9000};
  auto published = TcpTransportPlugin::create(settings);
  const auto expected = Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, {203, 0, 113, 7}, 9000);
  if (!published || (*published)->default_unicast_locators() != std::vector{expected} ||
      (*published)->metatraffic_unicast_locators() != std::vector{expected}) {
    return "public address not announced";
  }
  return "ok";
}

TEST(TcpTransportPluginTest, PortsAndLocators) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(rtps::dcps_bridge::bridge_testing::run_in_private_network(
      {}, dir.path(), ports_and_locators));
}

// A plugin never connects to itself: what is addressed to its own locator either goes to the
// in-process queue or is left out, and the sender's connection count stays 0.
TEST(TcpTransportPluginTest, OwnAddressGoesThroughTheQueueAndOtherKindsAreRefused) {
  auto plugin = TcpTransportPlugin::create(loopback_settings(0, 0));
  ASSERT_TRUE(plugin) << plugin.error().to_string();
  TcpTransportPlugin& tcp = **plugin;
  const Locator own = tcp_locator(*tcp.stream_port());
  EXPECT_TRUE(tcp.send(rtps_bytes(60), SendDestination::to_locator(own)));
  EXPECT_TRUE(tcp.send(rtps_bytes(60), SendDestination::network_locator(own)));
  // Both forms of destination succeed, but just one message of 60 bytes is queued, so success
  // alone does not mean that the bytes were stored.
  EXPECT_EQ(tcp.shared()->queue.size(), 1u);
  EXPECT_EQ(tcp.shared()->queue.queued_bytes(), 60u);
  EXPECT_EQ(tcp.sender()->connection_count(), 0u);

  struct Case {
    std::int32_t kind;
    const char* name;
  };
  for (const Case& c : {Case{types::LOCATOR_KIND_UDPv4, "UDP"},
                        Case{types::LOCATOR_KIND_SHM, "SHM"}, Case{99, "UNKNOWN"}}) {
    // Only the kind differs from the own locator, so the refusal can come from nothing else. The
    // error message is the bare name of the kind, with UNKNOWN for 99.
    Locator other = own;
    other.kind = c.kind;
    const auto sent = tcp.send(rtps_bytes(60), SendDestination::to_locator(other));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), IoErrorKind::Unsupported);
    EXPECT_EQ(sent.error().message(), c.name);
  }
  EXPECT_TRUE(tcp.supports_locator(own));
  // 4294967295 is the largest 32-bit value, so the hint holds no sender back.
  EXPECT_EQ(tcp.send_credit_hint(), 4294967295u);
}

TEST(TcpTransportPluginTest, RemovedRemoteLocatorsDropTheirConnections) {
  auto a = TcpTransportPlugin::create(loopback_settings(0, 0));
  auto b = TcpTransportPlugin::create(loopback_settings(0, 0));
  ASSERT_TRUE(a && b);
  const Locator to_b = tcp_locator(*(*b)->stream_port());
  ASSERT_TRUE((*a)->send(rtps_bytes(60), SendDestination::to_locator(to_b)));
  // The send itself registers the connection, so the count can be checked at once without waiting
  // for the peer.
  EXPECT_EQ((*a)->sender()->connection_count(), 1u);
  Locator udp = to_b;
  udp.kind = types::LOCATOR_KIND_UDPv4;
  // The same peer is listed twice and beside a UDP locator with the same address and port. Neither
  // the repeat nor the foreign kind may disturb the removal.
  const std::vector<Locator> gone = {udp, to_b, to_b};
  (*a)->remove_remote_locators(gone);
  EXPECT_EQ((*a)->sender()->connection_count(), 0u);
  // Removal does not bar the address: the next send opens a new connection, which gives the
  // shut-down something to drop.
  ASSERT_TRUE((*a)->send(rtps_bytes(60), SendDestination::to_locator(to_b)));
  (*a)->shutdown();
  EXPECT_EQ((*a)->sender()->connection_count(), 0u);
  // After a shut-down the listener is gone too, even though nobody had taken it before.
  EXPECT_FALSE((*a)->take_stream_listener());
}

}  // namespace
}  // namespace zorvane::rtps::transport::tcp
