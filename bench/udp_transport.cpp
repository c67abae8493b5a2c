// Datagrams per second over loopback, one at a time: a UDP plugin's send (Locator form) into a
// UDPListener's get_message, against the plain sendto/recvfrom loop of the same sizes, which
// is the limit the transport can approach.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_transport_plugin.hpp"
#include "types/locator.hpp"

namespace {

namespace transport = zorvane::rtps::transport;
namespace udp = zorvane::rtps::transport::udp;
namespace types = zorvane::types;

// Call this after the timed loop, when the iteration count is final. Only payload is counted, and
// once per round though it is both sent and received: 1000 rounds of 1024 bytes report 1,024,000
// bytes.
void count(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PluginSendListenerReceive(benchmark::State& state) {
  auto plugin = udp::UdpTransportPlugin::create({.unicast_bind_address = "127.0.0.1",
                                                 .multicast_interface_address = "127.0.0.1",
                                                 .addresses = {"127.0.0.1"}});
  auto listener = udp::UDPListener::new_unicast(0);
  if (!plugin || !listener) {
    state.SkipWithError("no sockets");
    return;
  }
  // The port is read back from the listener, so the benchmark depends on no fixed number.
  const auto destination = transport::SendDestination::to_locator(types::Locator::from_ipv4(
      types::LOCATOR_KIND_UDPv4, std::array<std::uint8_t, 4>{127, 0, 0, 1}, listener->port()));
  const std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    if (!(*plugin)->send(message, destination)) {
      // After an error is reported the loop has to be left by hand, hence the break.
      state.SkipWithError("send failed");
      break;
    }
    auto received = listener->get_message();
    // An empty result means the datagram has not been queued yet. poll sleeps until the descriptor
    // is readable or a second has passed; its result can be ignored because get_message is asked
    // again either way.
    while (!received) {
      pollfd ready{listener->fd(), POLLIN, 0};
      ::poll(&ready, 1, 1000);
      received = listener->get_message();
    }
    benchmark::DoNotOptimize(received->bytes.data());
  }
  count(state);
}
BENCHMARK(BM_PluginSendListenerReceive)->Arg(64)->Arg(1024)->Arg(16384);

void BM_PlainSendtoRecvfrom(benchmark::State& state) {
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The port stays zero, so bind picks a free one. getsockname then writes the chosen port into
  // the same structure, which from there on serves as the destination of sendto.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    state.SkipWithError("no sockets");
    return;
  }
  const std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(0)), 0x5a);
  // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is truncated.
  std::vector<std::uint8_t> buffer(65536);
  for (auto _ : state) {
    ::sendto(sender, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
    sockaddr_in source{};
    socklen_t source_length = sizeof source;
    // This socket blocks, so one call both waits and receives, where the plugin's loop may need a
    // poll between two tries.
    benchmark::DoNotOptimize(::recvfrom(receiver, buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&source), &source_length));
  }
  ::close(sender);
  ::close(receiver);
  count(state);
}
BENCHMARK(BM_PlainSendtoRecvfrom)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
