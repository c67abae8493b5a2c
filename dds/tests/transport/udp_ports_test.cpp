/*
 * Checks the UDP port arithmetic and the parsing of the environment variables that feed it. The
 * tables pair variable values with expected results; each row sets its variables first and then
 * calls the functions, which read them at call time. Two overflow rules are covered: ports
 * computed by the default rule wrap in 16 bits, while ports computed from a configured base stop
 * at 65535.
 */
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "common/scoped_env_override.hpp"
#include "rtps/transport/udp/udp_ports.hpp"
#include "rtps/transport/udp/udp_socket_buffer.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

using test_support::ScopedEnvOverrides;

// By default the multicast port is 7400 + 250 x domain, and the unicast ports add 10 or 11 plus 2
// x participant. Domain 1, participant 1 gives 7650, 7650 + 10 + 2 = 7662 and 7663.
TEST(UdpPortsTest, PortTable) {
  struct Case {
    const char* meta_base;  // nullptr: unset
    const char* user_base;
    std::uint32_t domain;
    std::uint32_t participant;
    std::uint16_t multicast, metatraffic, user;
  };
  // A configured base replaces the domain part: base + 2 x participant, so 20000 with participant
  // 1 gives 20002 in domain 0 and in domain 5. The multicast port ignores both bases. 65534 + 2
  // stops at 65535, whereas the default 65410 + 2 x 63 = 65536 wraps to 0.
  const Case cases[] = {
      {nullptr, nullptr, 0, 0, 7400, 7410, 7411},
      {nullptr, nullptr, 0, 1, 7400, 7412, 7413},
      {nullptr, nullptr, 1, 0, 7650, 7660, 7661},
      {nullptr, nullptr, 1, 1, 7650, 7662, 7663},
      // 7400 + 250 x 232 = 65400; the unicast ports wrap modulo 65536.
      {nullptr, nullptr, 232, 0, 65400, 65410, 65411},
      {nullptr, nullptr, 232, 63, 65400, 0, 1},
      {"20000", "20001", 0, 0, 7400, 20000, 20001},
      {"20000", "20001", 0, 1, 7400, 20002, 20003},
      {"20000", "20001", 5, 1, 8650, 20002, 20003},  // whatever the domain
      {"+20000", nullptr, 0, 1, 7400, 20002, 7413},
      {"65534", "65535", 0, 0, 7400, 65534, 65535},
      {"65534", "65535", 0, 1, 7400, 65535, 65535},
      {"65534", "65534", 0, 40000, 7400, 65535, 65535},
      {"0", "0", 0, 3, 7400, 6, 6},
      // Not a port: the default rule.
      {"65536", "abc", 1, 1, 7650, 7662, 7663},
      {"-1", "", 0, 0, 7400, 7410, 7411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.meta_base ? c.meta_base : "-") << " " << (c.user_base ? c.user_base : "-")
                 << " domain " << c.domain << " id " << c.participant);
    // Built inside the loop to keep one row's values out of the next.
    ScopedEnvOverrides env;
    if (c.meta_base) env.set("ZORVANE_META_PORT", c.meta_base);
    if (c.user_base) env.set("ZORVANE_USER_PORT", c.user_base);
    EXPECT_EQ(discovery_multicast_port(c.domain), c.multicast);
    EXPECT_EQ(metatraffic_unicast_port(c.domain, c.participant), c.metatraffic);
    EXPECT_EQ(user_unicast_port(c.domain, c.participant), c.user);
  }
}

TEST(UdpPortsTest, LargeDomainsWrapInSixteenBits) {
  // 7400 + 65500 = 72900, which leaves 7364 in 16 bits.
  EXPECT_EQ(discovery_multicast_port(262), static_cast<std::uint16_t>(7400 + 250 * 262));
  // The unsigned sum wraps as well: 0xffffffff acts as -1, so the port is 7410 - 250 - 2 = 7158.
  EXPECT_EQ(unicast_port(std::nullopt, 7410, 0xffffffffu, 0xffffffffu),
            static_cast<std::uint16_t>(7410u + 250u * 0xffffffffu + 2u * 0xffffffffu));
  EXPECT_EQ(unicast_port(std::uint16_t{1}, 7410, 0, 0xffffffffu), 65535);
}

TEST(UdpPortsTest, SocketBufferVariable) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> expected;
  };
  // The whole text must be a decimal number that fits 64 bits, with an optional plus sign. One
  // above the maximum gives no value instead of wrapping to 0, and "0" is a value of its own,
  // distinct from none.
  const Case cases[] = {
      {"4194304", 4194304},
      {"+4194304", 4194304},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"4M", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnvOverrides env;
    env.set("ZORVANE_UDP_SOCKET_BUFFER", c.value);
    EXPECT_EQ(env_udp_socket_buffer(), c.expected);
  }
}

}  // namespace
}  // namespace zorvane::rtps::transport::udp
