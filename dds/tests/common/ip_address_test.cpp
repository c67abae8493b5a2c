/*
 * Checks the text form of IPv4 and IPv6 socket addresses both ways: each table row is formatted
 * and compared, then its text is parsed and has to give the same address.
 */
#include "common/ip_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::common {
namespace {

TEST(SocketAddressText, AsLogLinesShowIt) {
  struct Case {
    SocketAddress address;
    std::string text;
  };
  const std::vector<Case> cases = {
      {SocketAddressV4{{127, 0, 0, 1}, 7400}, "127.0.0.1:7400"},
      {SocketAddressV4{{0, 0, 0, 0}, 0}, "0.0.0.0:0"},
      {SocketAddressV4{{255, 255, 255, 255}, 65535}, "255.255.255.255:65535"},
      {SocketAddressV6{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 7410, 0}, "[::1]:7410"},
      {SocketAddressV6{{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}, 80, 3},
       "[fe80::1234%3]:80"},
      {SocketAddressV6{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 5}, 1, 0},
       "[::ffff:192.168.1.5]:1"},
  };
  // In the rows above, a last IPv6 field of 3 shows as "%3" inside the brackets and a 0 is left
  // out.
  for (const auto& c : cases) {
    EXPECT_EQ(to_string(c.address), c.text);
    // The text reads back as the same address.
    EXPECT_EQ(parse_socket_address(c.text), c.address) << c.text;
  }
}

}  // namespace
}  // namespace zorvane::common
