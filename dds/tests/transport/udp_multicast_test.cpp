// Multicast runs only inside a network namespace the test makes for itself, so no datagram
// reaches a real network.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_sender.hpp"
#include "rtps/transport/udp/udp_transport_plugin.hpp"
#include "transport/udp_test_support.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

using udp_testing::enter_private_network;
using udp_testing::loopback;
using udp_testing::udp_listener_of;
using udp_testing::wait_message;

const std::vector<std::uint8_t> kAnnouncement = {'R', 'T', 'P', 'S', 2, 5, 1, 0x0f, 42};

// Waits with the default limit of 2000 ms, so a listener that gets no datagram costs two seconds
// and gives "nothing". A datagram that differs from kAnnouncement in length or content gives
// "other".
std::string received_text(UDPListener& listener) {
  auto message = wait_message(listener);
  if (!message) return "nothing";
  return std::vector(message->bytes.begin(), message->bytes.end()) == kAnnouncement ? "ok"
                                                                                    : "other";
}

// Runs `body` in a child inside its own network namespace; skips when there is none to have.
void in_private_network(bool multicast_route, const std::function<std::string()>& body,
                        const std::string& expected) {
  // The namespace change applies to the process that makes it, so the body runs in a child and
  // hands its findings back as one string, which is compared here in the parent.
  test_support::TempDir dir;
  auto r = test_support::run_in_child({}, dir.path(), [&]() -> std::string {
    if (auto reason = enter_private_network(multicast_route)) return "skip: " + *reason;
    return body();
  });
  // The six characters cut off are the "skip: " prefix added in the child. GTEST_SKIP returns from
  // this helper, not from the test, so callers must leave nothing to run after it.
  if (r.report.starts_with("skip: ")) GTEST_SKIP() << r.report.substr(6);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.report, expected);
}

TEST(UdpMulticastTest, MulticastSendReachesTheGroupAndThePeers) {
  in_private_network(
      true,
      [] {
        auto plugin = UdpTransportPlugin::create({.domain_id = 0,
                                                  .unicast_bind_address = "0.0.0.0",
                                                  .multicast_interface_address = "127.0.0.1",
                                                  .addresses = {"127.0.0.1"}});
        if (!plugin) return "plugin: " + plugin.error().to_string();
        auto group = udp_listener_of((*plugin)->take_discovery_multicast_listener());
        if (!group) return std::string("no multicast listener");
        // Joins on the port the plugin's own multicast listener holds, 7400 for domain 0. The two
        // sockets have to share that port, and each must get its own copy of the group datagram.
        auto other_member = UDPListener::new_multicast(7400, std::vector<std::string>{"127.0.0.1"});
        // Port 0 lets the system pick a free port; port() then gives the real one for the peer
        // list.
        auto peer_a = UDPListener::new_unicast(0);
        auto peer_b = UDPListener::new_unicast(0);
        if (!other_member || !peer_a || !peer_b) return std::string("listeners");
        auto sent = (*plugin)->send(
            kAnnouncement,
            SendDestination::multicast({loopback(peer_a->port()), loopback(peer_b->port())}));
        if (!sent) return "send: " + sent.error().to_string();
        // The operands may be evaluated in any order. That does no harm, because each
        // received_text call reads a different socket and the datagrams wait in their queues.
        return "port " + std::to_string(group->port()) + " group " + received_text(*group) +
               " member " + received_text(*other_member) + " peers " + received_text(*peer_a) +
               " " + received_text(*peer_b);
      },
      "port 7400 group ok member ok peers ok ok");
}

TEST(UdpMulticastTest, FailedGroupSendStillReachesEveryPeer) {
  in_private_network(
      false,
      [] {
        // No multicast route and no interface chosen: the group is unreachable.
        const UdpTransportConfig config{.domain_id = 3,
                                        .unicast_bind_address = "0.0.0.0",
                                        .multicast_interface_address = "0.0.0.0",
                                        .addresses = {"127.0.0.1"}};
        // Shows first that a group send really fails in this namespace. If it succeeded, the
        // checks below would pass without touching the failure they are about.
        auto probe = UdpSender::create("0.0.0.0", "0.0.0.0", 1);
        if (!probe) return "probe: " + probe.error().to_string();
        if (auto group = probe->send_multicast(3, kAnnouncement)) {
          return std::string("the group send did not fail");
        }
        auto plugin = UdpTransportPlugin::create(config);
        if (!plugin) return "plugin: " + plugin.error().to_string();
        auto peer_a = UDPListener::new_unicast(0);
        auto peer_b = UDPListener::new_unicast(0);
        if (!peer_a || !peer_b) return std::string("listeners");
        // An IPv6 address stands between the two IPv4 peers, so peer_b is reached only if the
        // plugin goes on past both the group and that entry.
        auto sent = (*plugin)->send(
            kAnnouncement,
            SendDestination::multicast({loopback(peer_a->port()), common::SocketAddressV6{{}, 9, 0},
                                        loopback(peer_b->port())}));
        // The expected text begins with "sent" although the group send fails: the result of the
        // Multicast form does not carry that error.
        return std::string(sent ? "sent" : sent.error().to_string()) + " peers " +
               received_text(*peer_a) + " " + received_text(*peer_b);
      },
      "sent peers ok ok");
}

}  // namespace
}  // namespace zorvane::rtps::transport::udp
