/*
 * Checks how a NetworkContext turns a host's interface list, default-route interface and
 * environment variables into its address list, unicast bind address and multicast interface
 * address. Tests that expect exact addresses hand NetworkContext::create a made-up HostNetwork, so
 * the machine's own interfaces do not matter; the last test lets it read the real host. The
 * choices are laid out as tables run row by row, with the row's name traced on failure. Route
 * table parsing is tested apart, on plain text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/scoped_env_override.hpp"
#include "rtps/transport/socket/default_route.hpp"
#include "rtps/transport/socket/network_context.hpp"

namespace zorvane::rtps::transport::socket {
namespace {

using Strings = std::vector<std::string>;
using test_support::ScopedEnvOverrides;

const std::vector<InterfaceAddress> kLoopbackOnly = {{"lo", "127.0.0.1"}, {"lo", "::1"}};
// eth0 stands between the two lo entries, so blindly taking the first or the last entry would
// yield a loopback address.
const std::vector<InterfaceAddress> kEthAndLo = {
    {"lo", "127.0.0.1"}, {"eth0", "192.168.1.5"}, {"lo", "::1"}};

TEST(NetworkContextTest, AddressChoiceFromTheInterfaces) {
  struct Case {
    const char* name;
    std::vector<InterfaceAddress> interfaces;
    const char* use_loopback;  // nullptr: unset
    Strings addresses;
    const char* bind_address;
  };
  const Case cases[] = {
      {"loopback only", kLoopbackOnly, nullptr, {"127.0.0.1"}, "127.0.0.1"},
      {"no interfaces", {}, nullptr, {"127.0.0.1"}, "127.0.0.1"},
      {"eth0 and lo", kEthAndLo, nullptr, {"192.168.1.5"}, "0.0.0.0"},
      {"eth0 and lo, TRUE", kEthAndLo, "TRUE", {"192.168.1.5", "127.0.0.1"}, "0.0.0.0"},
      {"eth0 and lo, True", kEthAndLo, "True", {"192.168.1.5", "127.0.0.1"}, "0.0.0.0"},
      {"eth0 and lo, 1", kEthAndLo, "1", {"192.168.1.5", "127.0.0.1"}, "0.0.0.0"},
      {"eth0 and lo, yes", kEthAndLo, "yes", {"192.168.1.5"}, "0.0.0.0"},
      {"eth0 and lo, 0", kEthAndLo, "0", {"192.168.1.5"}, "0.0.0.0"},
      {"loopback only, true", kLoopbackOnly, "true", {"127.0.0.1"}, "127.0.0.1"},
      {"alias lo:1 skipped",
       {{"lo", "127.0.0.1"}, {"lo:1", "10.0.0.9"}},
       nullptr,
       {"127.0.0.1"},
       "127.0.0.1"},
      {"alias lo:1 listed",
       {{"lo", "127.0.0.1"}, {"lo:1", "10.0.0.9"}},
       "1",
       {"10.0.0.9", "127.0.0.1"},
       "0.0.0.0"},
      // Only "lo" and "lo:" are the loopback interface; other 127.x addresses go anyway.
      {"local name prefix",
       {{"local0", "10.1.1.1"}, {"eth1", "127.0.1.1"}},
       nullptr,
       {"10.1.1.1"},
       "0.0.0.0"},
      {"IPv6 global after IPv4",
       {{"eth0", "192.168.1.5"}, {"eth0", "2001:db8::5"}, {"eth0", "fe80::1"}},
       nullptr,
       {"192.168.1.5", "2001:db8::5", "fe80::1"},
       "0.0.0.0"},
      {"IPv6 global before IPv4",
       {{"eth0", "2001:db8::5"}, {"eth0", "192.168.1.5"}},
       nullptr,
       {"2001:db8::5", "192.168.1.5"},
       "0.0.0.0"},
      {"duplicates kept",
       {{"eth0", "10.0.0.1"}, {"eth1", "10.0.0.1"}},
       nullptr,
       {"10.0.0.1", "10.0.0.1"},
       "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, because rows with nullptr rely on not seeing the value an earlier
    // row set.
    ScopedEnvOverrides env;
    if (c.use_loopback) env.set("ZORVANE_USE_LOOPBACK_INTERFACE", c.use_loopback);
    const NetworkContext context = NetworkContext::create(7, HostNetwork{c.interfaces, {}});
    EXPECT_EQ(context.addresses, c.addresses);
    EXPECT_EQ(context.unicast_bind_address(), c.bind_address);
    EXPECT_EQ(context.domain_id, 7u);
    EXPECT_EQ(context.start_participant_id, 0u);
    EXPECT_FALSE(context.has_transport());
  }
}

TEST(NetworkContextTest, InterfaceAndIpVariablesChangeNothing) {
  ScopedEnvOverrides env;
  env.set("ZORVANE_NETWORK_INTERFACE", "eth9");
  env.set("ZORVANE_NETWORK_IP", "10.9.9.9");
  // The variables name an interface and an address that this list lacks, so heeding either could
  // not give the results below.
  const NetworkContext context = NetworkContext::create(0, HostNetwork{kEthAndLo, "eth0"});
  EXPECT_EQ(context.addresses, Strings{"192.168.1.5"});
  EXPECT_EQ(context.unicast_bind_address(), "0.0.0.0");
  EXPECT_EQ(context.multicast_interface_address(), "192.168.1.5");
}

TEST(NetworkContextTest, MulticastInterfaceChoice) {
  struct Case {
    const char* name;
    std::vector<InterfaceAddress> interfaces;
    std::optional<std::string> route_interface;
    const char* force_loopback;  // nullptr: unset
    const char* expected;
  };
  const std::vector<InterfaceAddress> two_nics = {
      {"lo", "127.0.0.1"}, {"eth0", "10.0.0.2"}, {"wlan0", "192.168.7.7"}};
  const Case cases[] = {
      {"default route interface wins", two_nics, "wlan0", nullptr, "192.168.7.7"},
      {"no default route: first listed", two_nics, std::nullopt, nullptr, "10.0.0.2"},
      {"route interface without IPv4",
       {{"eth0", "10.0.0.2"}, {"tun0", "2001:db8::1"}},
       "tun0",
       nullptr,
       "10.0.0.2"},
      {"route interface unknown", two_nics, "ppp0", nullptr, "10.0.0.2"},
      {"route over lo is not a working address", two_nics, "lo", nullptr, "10.0.0.2"},
      {"route interface at 0.0.0.0",
       {{"eth1", "10.1.0.1"}, {"eth0", "0.0.0.0"}},
       "eth0",
       nullptr,
       "10.1.0.1"},
      {"IPv6 entries are passed over",
       {{"eth0", "2001:db8::5"}, {"eth0", "10.0.0.2"}},
       std::nullopt,
       nullptr,
       "10.0.0.2"},
      {"IPv6 only host", {{"eth0", "2001:db8::5"}}, std::nullopt, nullptr, "127.0.0.1"},
      {"loopback only", kLoopbackOnly, std::nullopt, nullptr, "127.0.0.1"},
      {"forced loopback", two_nics, "wlan0", "1", "127.0.0.1"},
      {"forced loopback, TRUE", two_nics, std::nullopt, "TRUE", "127.0.0.1"},
      {"forced loopback, yes is false", two_nics, "wlan0", "yes", "192.168.7.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvOverrides env;
    if (c.force_loopback) env.set("ZORVANE_FORCE_LOOPBACK_MULTICAST", c.force_loopback);
    const NetworkContext context =
        NetworkContext::create(0, HostNetwork{c.interfaces, c.route_interface});
    EXPECT_EQ(context.multicast_interface_address(), c.expected);
  }
}

TEST(NetworkContextTest, ForcedLoopbackIsReadOnEveryCall) {
  // Created before the override is set, so the last expectation fails if the variable is stored at
  // creation.
  const NetworkContext context = NetworkContext::create(0, HostNetwork{kEthAndLo, "eth0"});
  EXPECT_EQ(context.multicast_interface_address(), "192.168.1.5");
  ScopedEnvOverrides env;
  env.set("ZORVANE_FORCE_LOOPBACK_MULTICAST", "true");
  EXPECT_EQ(context.multicast_interface_address(), "127.0.0.1");
}

TEST(NetworkContextTest, DefaultRouteFromTheRouteTable) {
  const std::string header =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* name;
    std::string table;
    std::optional<std::string> expected;
  };
  // A default route needs a zero destination, a zero mask and the up bit 0x1 in its flags: 0003
  // has it, 0002 does not. Among metrics 600, 100 and 100 the tie goes to the earlier row, eth0.
  // In the last case eth1, with metric -1 and three columns short, is skipped, while eth2 is
  // accepted with spaces for tabs and no final newline.
  const Case cases[] = {
      {"one default route",
       header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "eth0"},
      {"no default route", header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       std::nullopt},
      {"empty file", "", std::nullopt},
      {"header only", header, std::nullopt},
      {"default route down",
       header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
      {"lowest metric wins",
       header + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                "usb0\t00000000\t010300C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth0"},
      {"default with a mask is no default",
       header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n", std::nullopt},
      {"garbage lines skipped",
       header + "eth0 zz\nbroken\n\neth1\t00000000\t010200C0\t0003\t0\t0\t-1\t00000000\n"
                "eth2 00000000 010200C0 0003 0 0 5 00000000 0 0 0",
       "eth2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_route_interface(c.table), c.expected);
  }
}

TEST(NetworkContextTest, ReadingAnEmptyTransportIsFatal) {
  NetworkContext context = NetworkContext::create(0, HostNetwork{});
  // The statement runs in a child process, so its death does not end the test run; the pattern is
  // a regular expression, hence the escaped brackets.
  EXPECT_DEATH((void)context.transport(), "\\[socket\\] transport is not set");
}

TEST(NetworkContextTest, HostReadingGivesAUsableContext) {
  const NetworkContext context = NetworkContext::create(3);
  ASSERT_FALSE(context.addresses.empty());
  const std::string multicast = context.multicast_interface_address();
  EXPECT_TRUE(is_ipv4_text(multicast)) << multicast;
  EXPECT_NE(multicast, "0.0.0.0");
}

}  // namespace
}  // namespace zorvane::rtps::transport::socket
