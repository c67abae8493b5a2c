// The TCP settings read from participant properties: defaults, unusable values counting as
// absent, the first of two equal names deciding, and the peers' fall-back to the environment.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/scoped_env_override.hpp"
#include "infrastructure/participant_properties.hpp"
#include "rtps/transport/tcp/tcp_config.hpp"

namespace zorvane::rtps::transport::tcp {
namespace {

using std::chrono::milliseconds;
using Properties = std::vector<std::pair<std::string, std::string>>;

// The return converts the IPv4 form into the general address type, so the result compares directly
// with `initial_peers` and `public_address`.
common::SocketAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                         std::uint16_t port) {
  return common::SocketAddressV4{{a, b, c, d}, port};
}

// Goes through a real property policy into `from_properties`. `Properties` is a vector of pairs
// and not a map, because the order and the repeats of names matter to the row in which the first
// occurrence decides.
TcpConfig config_of(const Properties& properties) {
  infrastructure::PropertyQosPolicy policy;
  // Appended one by one, so that a repeated name stays repeated.
  for (const auto& [name, value] : properties) policy.value.push_back({name, value, false});
  return TcpConfig::from_properties(policy);
}

// Each row builds a fresh config from its own properties and asks one predicate about it, so no
// row depends on another. An unusable value is never reported: `from_properties` returns a plain
// `TcpConfig`, and the field keeps its default or stays unset.
TEST(TcpConfigTest, PropertyTable) {
  test_support::ScopedEnvOverrides env;
  // Set for all rows, so it shows through wherever a row has no `zorvane.initial_peers`: the
  // defaults row expects this very address. The row with that property present but empty expects
  // no peers at all, so presence, not content, shuts the environment out.
  env.set("ZORVANE_INITIAL_PEERS", "198.51.100.1:7400");
  struct Case {
    std::string name;
    Properties properties;
    // A predicate instead of a whole expected config keeps a row to the fields it is about.
    std::function<bool(const TcpConfig&)> holds;
  };
  // Numbers are trimmed and may carry a plus sign, so " +7800 " gives 7800. 70000 is above 65535,
  // the largest 16-bit port, and 18446744073709551616 is 2^64, one more than 64 bits can hold;
  // both leave their field unset instead of wrapping around. Zero depends on the setting: it
  // unsets the unacked timeout but is raised to 1 for the keepalive misses.
  const Case cases[] = {
      {"defaults",
       {},
       [](const TcpConfig& c) {
         // The unacked timeout has a value by default, so the later row that gives 0 shows a real
         // change to unset. The bind port, public address and buffer sizes start out unset
         // instead.
         return c.connect_timeout == milliseconds(1000) &&
                c.peer_handshake_timeout == milliseconds(20000) &&
                c.tls_handshake_timeout == milliseconds(5000) &&
                c.socket.unacked_timeout == milliseconds(25000) &&
                c.socket.keepalive_interval == milliseconds(10000) &&
                c.socket.keepalive_timeout == milliseconds(5000) &&
                c.socket.keepalive_max_misses == 3 && c.socket.nodelay &&
                !c.accept_undefined_peers && !c.bind_port && !c.public_address &&
                !c.socket.so_rcvbuf && !c.socket.so_sndbuf &&
                c.initial_peers == std::vector{v4(198, 51, 100, 1, 7400)};
       }},
      {"bind port with sign and blanks",
       {{"zorvane.transport.TCPv4.bind_port", " +7800 "}},
       [](const TcpConfig& c) { return c.bind_port == 7800; }},
      {"bind port too large",
       {{"zorvane.transport.TCPv4.bind_port", "70000"}},
       [](const TcpConfig& c) { return !c.bind_port; }},
      {"connect timeout not a number",
       {{"zorvane.transport.TCPv4.connect_timeout_ms", "abc"}},
       [](const TcpConfig& c) { return c.connect_timeout == milliseconds(1000); }},
      {"connect timeout empty",
       {{"zorvane.transport.TCPv4.connect_timeout_ms", ""}},
       [](const TcpConfig& c) { return c.connect_timeout == milliseconds(1000); }},
      {"connect timeout lone sign",
       {{"zorvane.transport.TCPv4.connect_timeout_ms", "+"}},
       [](const TcpConfig& c) { return c.connect_timeout == milliseconds(1000); }},
      {"connect timeout set",
       {{"zorvane.transport.TCPv4.connect_timeout_ms", "250"}},
       [](const TcpConfig& c) { return c.connect_timeout == milliseconds(250); }},
      {"first occurrence decides even when unusable",
       {{"zorvane.transport.TCPv4.connect_timeout_ms", "x"},
        {"zorvane.transport.TCPv4.connect_timeout_ms", "250"}},
       [](const TcpConfig& c) { return c.connect_timeout == milliseconds(1000); }},
      {"unacked timeout 0 unsets it",
       {{"zorvane.transport.TCPv4.unacked_timeout_ms", "0"}},
       [](const TcpConfig& c) { return !c.socket.unacked_timeout; }},
      {"keepalive misses 0 gives 1",
       {{"zorvane.transport.TCPv4.keepalive_max_misses", "0"}},
       [](const TcpConfig& c) { return c.socket.keepalive_max_misses == 1; }},
      {"keepalive misses unusable",
       {{"zorvane.transport.TCPv4.keepalive_max_misses", "x"}},
       [](const TcpConfig& c) { return c.socket.keepalive_max_misses == 3; }},
      {"accept undefined peers is case sensitive",
       {{"zorvane.accept_undefined_peers", "True"}},
       [](const TcpConfig& c) { return !c.accept_undefined_peers; }},
      {"accept undefined peers trimmed",
       {{"zorvane.accept_undefined_peers", " true "}},
       [](const TcpConfig& c) { return c.accept_undefined_peers; }},
      {"nodelay other text",
       {{"zorvane.transport.TCPv4.nodelay", "no"}},
       [](const TcpConfig& c) { return c.socket.nodelay; }},
      {"nodelay false",
       {{"zorvane.transport.TCPv4.nodelay", "false"}},
       [](const TcpConfig& c) { return !c.socket.nodelay; }},
      {"peers with a bad item",
       {{"zorvane.initial_peers", "192.0.2.1:7400, bad, 192.0.2.2:7650"}},
       [](const TcpConfig& c) {
         // The bad item is dropped alone. The vectors compare in order, so the remaining two peers
         // must also keep their sequence.
         return c.initial_peers == std::vector{v4(192, 0, 2, 1, 7400), v4(192, 0, 2, 2, 7650)};
       }},
      {"empty peers property hides the environment",
       {{"zorvane.initial_peers", ""}},
       [](const TcpConfig& c) { return c.initial_peers.empty(); }},
      {"public address",
       {{"zorvane.transport.TCPv4.public_address", " 203.0.113.7:9000 "}},
       [](const TcpConfig& c) { return c.public_address == v4(203, 0, 113, 7, 9000); }},
      {"public address unusable",
       {{"zorvane.transport.TCPv4.public_address", "203.0.113.7"}},
       [](const TcpConfig& c) { return !c.public_address; }},
      {"buffer sizes",
       {{"zorvane.transport.TCPv4.so_rcvbuf", "65536"},
        {"zorvane.transport.TCPv4.so_sndbuf", "18446744073709551616"}},
       [](const TcpConfig& c) { return c.socket.so_rcvbuf == 65536u && !c.socket.so_sndbuf; }},
  };
  // EXPECT lets the remaining rows run after a failure, and the name tells which row it was.
  for (const Case& c : cases) EXPECT_TRUE(c.holds(config_of(c.properties))) << c.name;
}

}  // namespace
}  // namespace zorvane::rtps::transport::tcp
