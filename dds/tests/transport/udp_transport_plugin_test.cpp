/*
 * Drives UdpTransportPlugin through real sockets on loopback: the search for a participant id with
 * free ports, sending, the locators it announces, the credit hint and shutdown. Most tests set
 * port bases of their own through environment variables before they create the plugin, and keep
 * those overrides alive because the locator calls read the variables again. Listeners are taken
 * out of the plugin and serve as receivers or as a source of port numbers. The descriptor limit
 * test runs in a child, since it uses up the descriptors of its process.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "common/scoped_env_override.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/udp/udp_ports.hpp"
#include "rtps/transport/udp/udp_transport_plugin.hpp"
#include "transport/udp_test_support.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

using test_support::ScopedEnvOverrides;
using udp_testing::loopback;
using udp_testing::loopback_config;
using udp_testing::loopback_locator;
using udp_testing::udp_listener_of;
using udp_testing::wait_message;

const std::vector<std::uint8_t> kMessage = {'R', 'T', 'P', 'S', 2, 5, 1, 0x0f};

// Returns null after recording the failure, because an ASSERT cannot be used in a function that
// returns a value. Callers must check the pointer before they use it.
std::shared_ptr<UdpTransportPlugin> make_plugin(const UdpTransportConfig& config) {
  auto plugin = UdpTransportPlugin::create(config);
  EXPECT_TRUE(plugin) << plugin.error().to_string();
  return plugin ? *plugin : nullptr;
}

// A plugin on port bases of its own test, so tests running side by side never meet.
std::shared_ptr<UdpTransportPlugin> plugin_on_bases(
    ScopedEnvOverrides& env, std::uint16_t meta_base,
    const UdpTransportConfig& config = loopback_config()) {
  // With the user base one above the metatraffic base, participant n gets meta_base + 2n and
  // meta_base + 1 + 2n, so the two series never collide. Base 27100 gives 27100 and 27101, then
  // 27102 and 27103. The caller owns env and must keep it as long as it asks for locators.
  env.set("ZORVANE_META_PORT", std::to_string(meta_base));
  env.set("ZORVANE_USER_PORT", std::to_string(meta_base + 1));
  return make_plugin(config);
}

// Binds a plain socket to each port on 0.0.0.0; false when one is taken already.
bool occupy(const std::vector<std::uint16_t>& ports, std::vector<UDPListener>& held) {
  // The ports stay bound as long as the listeners live in `held`. On a false return, those bound
  // before the busy port are still in there.
  for (std::uint16_t port : ports) {
    auto listener = UDPListener::new_unicast(port);
    if (!listener) return false;
    held.push_back(std::move(*listener));
  }
  return true;
}

TEST(UdpTransportPluginTest, ParticipantsOfOneProcessTakeConsecutiveIds) {
  std::vector<UDPListener> probe;
  // This test expects exact default ports, so it first finds out whether all six can be had: ids 0
  // and 1 of domain 0, and id 0 of domain 1, which lies 250 higher.
  if (!occupy({7410, 7411, 7412, 7413, 7660, 7661}, probe)) {
    GTEST_SKIP() << "a port of 7410-7413 or 7660-7661 is in use on this machine";
  }
  // The probes must let go of the ports first, or the plugins would find them taken and move on to
  // higher ids.
  probe.clear();
  auto first = make_plugin(loopback_config(0));
  // The first plugin is still alive and holds 7410 and 7411, which pushes this one to id 1.
  auto second = make_plugin(loopback_config(0));
  auto other_domain = make_plugin(loopback_config(1));
  ASSERT_TRUE(first && second && other_domain);
  EXPECT_EQ(first->participant_id(), 0u);
  EXPECT_EQ(second->participant_id(), 1u);
  EXPECT_EQ(other_domain->participant_id(), 0u);
  // Taking a listener empties its slot in the plugin, so this works once per plugin. A missing
  // listener shows as port 0.
  const auto ports_of = [](UdpTransportPlugin& plugin) {
    auto meta = udp_listener_of(plugin.take_discovery_unicast_listener());
    auto user = udp_listener_of(plugin.take_user_unicast_listener());
    return std::pair{meta ? meta->port() : 0, user ? user->port() : 0};
  };
  EXPECT_EQ(ports_of(*first), std::pair(7410, 7411));
  EXPECT_EQ(ports_of(*second), std::pair(7412, 7413));
  EXPECT_EQ(ports_of(*other_domain), std::pair(7660, 7661));
  // The locators are still reported after the listeners have been taken.
  EXPECT_EQ(first->metatraffic_unicast_locators(),
            std::vector{loopback_locator(types::LOCATOR_KIND_UDPv4, 7410)});
  EXPECT_EQ(second->default_unicast_locators(),
            std::vector{loopback_locator(types::LOCATOR_KIND_UDPv4, 7413)});
}

TEST(UdpTransportPluginTest, SendFormsAndLocatorKinds) {
  ScopedEnvOverrides env;
  auto plugin = plugin_on_bases(env, 27100);
  ASSERT_TRUE(plugin);
  // The plugin's own user listener is the receiver for all sends below.
  auto listener = udp_listener_of(plugin->take_user_unicast_listener());
  ASSERT_TRUE(listener);
  const std::uint16_t port = listener->port();

  types::Locator mapped_v6 = types::Locator::from_ipv6(
      types::LOCATOR_KIND_UDPv6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1}, port);
  types::Locator high_port = loopback_locator(types::LOCATOR_KIND_UDPv4, 0);
  // With port 27101, which is 0x69dd, the locator carries 0x123469dd and must still reach 27101.
  high_port.port = 0x12340000u | port;  // only the low 16 bits count
  struct Case {
    const char* name;
    types::Locator locator;
    const char* refusal;  // nullptr: sent
  };
  const Case cases[] = {
      {"UDPv4", loopback_locator(types::LOCATOR_KIND_UDPv4, port), nullptr},
      {"UDPv6 goes to its last four bytes", mapped_v6, nullptr},
      {"UDPv4 high port bits", high_port, nullptr},
      {"TCPv4", loopback_locator(types::LOCATOR_KIND_TCPv4, port), "TCP"},
      {"TCPv6", loopback_locator(types::LOCATOR_KIND_TCPv6, port), "TCP"},
      {"SHM", loopback_locator(types::LOCATOR_KIND_SHM, port), "SHM"},
      {"kind 32", loopback_locator(32, port), "UNKNOWN"},
      {"invalid kind", loopback_locator(types::LOCATOR_KIND_INVALID, port), "UNKNOWN"},
  };
  for (const Case& c : cases) {
    for (bool network : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (network ? " as NetworkLocator" : " as Locator"));
      const SendDestination destination = network ? SendDestination::network_locator(c.locator)
                                                  : SendDestination::to_locator(c.locator);
      // The answer of supports_locator has to agree with what send does for the same locator.
      EXPECT_EQ(plugin->supports_locator(c.locator), c.refusal == nullptr);
      auto sent = plugin->send(kMessage, destination);
      if (c.refusal) {
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind(), IoErrorKind::Unsupported);
        // The message is compared in full and names the refused family; both TCP kinds share one
        // text, and unrecognised kinds give "UNKNOWN".
        EXPECT_EQ(sent.error().message(), c.refusal);
        // No datagram is expected, so this wait runs its full time; 20 ms keeps the ten refused
        // cases at about 200 ms in total.
        EXPECT_FALSE(wait_message(*listener, std::chrono::milliseconds(20)))
            << "a refused locator was sent to";
      } else {
        ASSERT_TRUE(sent) << sent.error().to_string();
        // Receiving here also empties the queue, so a datagram seen in a later refused case cannot
        // be a leftover from this one.
        auto message = wait_message(*listener);
        ASSERT_TRUE(message);
        EXPECT_EQ(std::vector(message->bytes.begin(), message->bytes.end()), kMessage);
        // Datagrams leave from the sender's own socket, so the source port is sender_port() and
        // not the port of a listener.
        EXPECT_EQ(message->source, common::SocketAddress(loopback(plugin->sender_port())));
      }
    }
  }
}

TEST(UdpTransportPluginTest, SendErrorToALocatorIsReturned) {
  ScopedEnvOverrides env;
  auto plugin = plugin_on_bases(env, 27140);
  ASSERT_TRUE(plugin);
  // A datagram larger than UDP can carry.
  const std::vector<std::uint8_t> huge(70000, 1);
  // 70000 bytes exceed the 65507 an IPv4 UDP datagram can hold (65535 less 20 and 8 bytes of
  // headers). The send fails locally, so nothing has to listen on port 9.
  auto sent = plugin->send(
      huge, SendDestination::to_locator(loopback_locator(types::LOCATOR_KIND_UDPv4, 9)));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().os_error(), EMSGSIZE);
}

TEST(UdpTransportPluginTest, ShutdownClosesSenderAndListenersNotTaken) {
  ScopedEnvOverrides env;
  auto plugin = plugin_on_bases(env, 27160);
  ASSERT_TRUE(plugin);
  EXPECT_NE(plugin->sender_port(), 0);
  // Just this listener is taken; the two discovery listeners stay in the plugin, so that shutdown
  // has something to close.
  auto taken = udp_listener_of(plugin->take_user_unicast_listener());
  ASSERT_TRUE(taken);
  EXPECT_FALSE(plugin->take_user_unicast_listener()) << "a second take yields nothing";
  EXPECT_FALSE(plugin->take_stream_listener());
  EXPECT_FALSE(plugin->stream_port());

  plugin->shutdown();
  // Port 0 stands for a closed sender; the check before shutdown shows that it was not 0 all
  // along.
  EXPECT_EQ(plugin->sender_port(), 0);
  // The closed socket is reported for both locator forms and both supported kinds, before any
  // system call error could appear.
  for (const SendDestination& destination :
       {SendDestination::to_locator(loopback_locator(types::LOCATOR_KIND_UDPv4, taken->port())),
        SendDestination::network_locator(
            loopback_locator(types::LOCATOR_KIND_UDPv6, taken->port()))}) {
    auto sent = plugin->send(kMessage, destination);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), IoErrorKind::NotConnected);
    EXPECT_EQ(sent.error().message(), "Socket is closed");
  }
  EXPECT_TRUE(plugin->send(kMessage, SendDestination::multicast({loopback(taken->port())})))
      << "the Multicast form never fails";
  EXPECT_FALSE(plugin->take_discovery_unicast_listener());
  EXPECT_FALSE(plugin->take_discovery_multicast_listener());
  // The listener taken before keeps its socket, and its port stays bound.
  EXPECT_NE(taken->fd(), -1);
  // A new bind to the same port must fail, which proves that the shared listener still holds its
  // socket after the plugin closed its own.
  EXPECT_FALSE(UDPListener::new_unicast(taken->port()));
}

TEST(UdpTransportPluginTest, LocatorsFromAddressesOrExternalAddress) {
  ScopedEnvOverrides env;
  UdpTransportConfig config = loopback_config();
  // The IPv6 entry in the middle is expected to be left out of the locators, while the IPv4 ones
  // keep their order.
  config.addresses = {"127.0.0.1", "2001:db8::5", "10.0.0.9"};
  auto plugin = plugin_on_bases(env, 27180, config);
  ASSERT_TRUE(plugin);
  // The id is not assumed to be 0, since another process may hold the base ports. With id 1 the
  // metatraffic port is 27182 and the user port 27183.
  const std::uint32_t port = 27180 + 2 * plugin->participant_id();
  const auto at = [](common::Ipv4Address ip, std::uint32_t p) {
    return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, ip, p);
  };
  EXPECT_EQ(plugin->metatraffic_unicast_locators(),
            (std::vector{at({127, 0, 0, 1}, port), at({10, 0, 0, 9}, port)}));
  EXPECT_EQ(plugin->default_unicast_locators(),
            (std::vector{at({127, 0, 0, 1}, port + 1), at({10, 0, 0, 9}, port + 1)}));

  // The external address replaces the whole list, not just one entry. It is set after the plugin
  // was created, so it must be read on each call.
  env.set("ZORVANE_EXTERNAL_ADDRESS", "203.0.113.7");
  EXPECT_EQ(plugin->metatraffic_unicast_locators(), std::vector{at({203, 0, 113, 7}, port)});
  EXPECT_EQ(plugin->default_unicast_locators(), std::vector{at({203, 0, 113, 7}, port + 1)});
  // The port variables are read again.
  env.set("ZORVANE_USER_PORT", "30001");
  EXPECT_EQ(plugin->default_unicast_locators(),
            std::vector{at({203, 0, 113, 7}, 30001 + 2 * plugin->participant_id())});
}

TEST(UdpTransportPluginTest, SendCreditHintIsTheSmallerReceiveBuffer) {
  ScopedEnvOverrides env;
  auto plugin = plugin_on_bases(env, 27200);
  ASSERT_TRUE(plugin);
  auto meta = udp_listener_of(plugin->take_discovery_unicast_listener());
  auto user = udp_listener_of(plugin->take_user_unicast_listener());
  // Both sizes are optional and are dereferenced below, so the test ends here if either is absent.
  ASSERT_TRUE(meta && user && meta->receive_buffer_size() && user->receive_buffer_size());
  // The expected value comes from the listeners themselves, because the system decides how large a
  // buffer really is. The hint must still work after both have been taken.
  EXPECT_EQ(plugin->send_credit_hint(),
            std::min(*meta->receive_buffer_size(), *user->receive_buffer_size()));
  EXPECT_GT(*plugin->send_credit_hint(), 0u);
}

TEST(UdpTransportPluginTest, PortSearchIsBounded) {
  // Ids 0 and 1 taken, and the search may not go beyond 1.
  {
    ScopedEnvOverrides env;
    env.set("ZORVANE_META_PORT", "27220");
    env.set("ZORVANE_USER_PORT", "27221");
    std::vector<UDPListener> held;
    // Ids 0 and 1 need 27220 and 27221, then 27222 and 27223, so holding these four blocks both
    // ids completely.
    if (!occupy({27220, 27221, 27222, 27223}, held)) GTEST_SKIP() << "ports 27220-27223 busy";
    UdpTransportConfig config = loopback_config();
    // The limit is inclusive: id 1 is still tried, which is why the message below ends at 27220 +
    // 2 = 27222 and 27223.
    config.last_participant_id = 1;
    auto plugin = UdpTransportPlugin::create(config);
    ASSERT_FALSE(plugin);
    EXPECT_EQ(plugin.error().kind(), IoErrorKind::AddrInUse);
    EXPECT_EQ(plugin.error().message(),
              "No free unicast ports for participant ids 0 to 1: metatraffic ports 27220 to "
              "27222 and user ports 27221 to 27223 are in use");
    // One more id and the search finds its ports.
    config.last_participant_id = 2;
    auto found = UdpTransportPlugin::create(config);
    // Ports 27224 and 27225 were not checked beforehand, so another process may hold them; the id
    // is checked only if the creation succeeds.
    if (found) {
      EXPECT_EQ((*found)->participant_id(), 2u);
    }
  }
  // Bases saturating at 65535: once the ports stop changing the search ends.
  {
    ScopedEnvOverrides env;
    env.set("ZORVANE_META_PORT", "65530");
    env.set("ZORVANE_USER_PORT", "65531");
    std::vector<UDPListener> held;
    // Ids 0 to 2 use these six ports in pairs. Id 3 would need 65536 and 65537, which both become
    // 65535, and id 4 gives the same pair again, so the search stops and reports ids 0 to 3.
    if (!occupy({65530, 65531, 65532, 65533, 65534, 65535}, held)) {
      GTEST_SKIP() << "ports 65530-65535 busy";
    }
    auto plugin = UdpTransportPlugin::create(loopback_config());
    ASSERT_FALSE(plugin);
    EXPECT_EQ(plugin.error().kind(), IoErrorKind::AddrInUse);
    EXPECT_EQ(plugin.error().message(),
              "No free unicast ports for participant ids 0 to 3: metatraffic ports 65530 to "
              "65535 and user ports 65531 to 65535 are in use");
  }
}

TEST(UdpTransportPluginTest, PermanentSocketErrorEndsThePortSearch) {
  test_support::TempDir dir;
  // The lowered descriptor limit and the filled table would disturb other tests, so they stay in a
  // child, which gets the port bases as its environment.
  auto r = test_support::run_in_child(
      {{"ZORVANE_META_PORT", "27240"}, {"ZORVANE_USER_PORT", "27241"}}, dir.path(), [] {
        // The error text once while descriptors are free: the sanitizer's first type check of
        // its formatting needs a pipe.
        (void)IoError::from_errno(EMFILE);
        // Room for one descriptor, the sender's: every listener then fails with EMFILE.
        rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
        std::vector<int> filler;
        // Copies descriptor 0 until the table is full, so that afterwards exactly as many slots
        // are free as the test closes.
        for (int fd; (fd = ::dup(0)) >= 0;) filler.push_back(fd);
        if (filler.empty()) return std::string("no descriptor to free");
        ::close(filler.back());
        // The closed number has to leave the list, or the loop below would close it a second time,
        // when it might belong to something else.
        filler.pop_back();
        auto plugin = UdpTransportPlugin::create(loopback_config());
        // The descriptors are given back before the report text is built.
        for (int fd : filler) ::close(fd);
        if (plugin) return std::string("created");
        return std::to_string(plugin.error().os_error().value_or(0)) + " " +
               plugin.error().message();
      });
  // The search must stop and return the system error itself. Treating it like a busy port would
  // end in the AddrInUse message of an exhausted search instead.
  EXPECT_EQ(r.report, std::to_string(EMFILE) + " Too many open files (os error 24)");
}

}  // namespace
}  // namespace zorvane::rtps::transport::udp
