// Outgoing TCP connections and the sender on loopback: refused connects and the back-off they
// leave, a peer that stops reading (backlog bound, then the stall), and the peer filter.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "rtps/transport/tcp/sync_connection.hpp"
#include "rtps/transport/tcp/tcp_config.hpp"
#include "rtps/transport/tcp/tcp_sender.hpp"
#include "rtps/transport/tcp/tcp_shared_state.hpp"
#include "rtps/transport/tcp/tcp_transport_plugin.hpp"
#include "rtps/transport/udp/owned_fd.hpp"

namespace zorvane::rtps::transport::tcp {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A loopback TCP socket listening on a free port that never accepts (or reads).
struct SilentListener {
  udp::OwnedFd fd;
  std::uint16_t port = 0;

  SilentListener() : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd.get(), 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
};

common::SocketAddress loopback(std::uint16_t port) {
  return common::SocketAddressV4{{127, 0, 0, 1}, port};
}

// A port on which nothing listens: bound, then released.
std::uint16_t closed_port() {
  SilentListener listener;
  return listener.port;
}

std::vector<std::uint8_t> message(std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 0x5a);
  std::memcpy(bytes.data(), "RTPS", 4);
  return bytes;
}

std::optional<TransportErrorCode> code_of(const IoResult<void>& result) {
  if (result || !result.error().transport_error()) return std::nullopt;
  return result.error().transport_error()->code;
}

TEST(TcpBackoffTest, WaitsDoubleUpToTheLimitAndARefusalResetsThem) {
  common::ManualClock clock(seconds(100));
  common::ScopedClockOverride use(clock);
  BackoffMap backoff;
  const auto peer = loopback(9);
  const IoError timed_out(TransportError{TransportErrorCode::TcpConnectionTimeout, "t"});
  const IoError refused(TransportError{TransportErrorCode::TcpConnectionRefused, "r"});
  EXPECT_FALSE(backoff.remaining(peer));
  const std::vector<milliseconds> waits = {
      milliseconds(500),  milliseconds(1000),  milliseconds(2000),  milliseconds(4000),
      milliseconds(8000), milliseconds(16000), milliseconds(30000), milliseconds(30000)};
  for (milliseconds wait : waits) {
    backoff.record_connect_failure(peer, timed_out);
    EXPECT_EQ(backoff.remaining(peer), wait);
    clock.advance(wait);
    EXPECT_FALSE(backoff.remaining(peer));
  }
  backoff.record_connect_failure(peer, refused);
  clock.advance(milliseconds(1));
  EXPECT_EQ(backoff.remaining(peer), milliseconds(499));
  backoff.forget(peer);
  EXPECT_FALSE(backoff.entry(peer));
}

TEST(TcpBackoffTest, DurationsInTheirDebugForm) {
  EXPECT_EQ(duration_debug_text(milliseconds(1250)), "1.25s");
  EXPECT_EQ(duration_debug_text(std::chrono::microseconds(499800)), "499.8ms");
  EXPECT_EQ(duration_debug_text(milliseconds(500)), "500ms");
  EXPECT_EQ(duration_debug_text(seconds(2)), "2s");
  EXPECT_EQ(duration_debug_text(std::chrono::nanoseconds(1500)), "1.5µs");
  EXPECT_EQ(duration_debug_text(std::chrono::nanoseconds(7)), "7ns");
}

struct SenderFixture {
  explicit SenderFixture(TcpConfig tcp = {})
      : config(std::move(tcp)),
        shared(std::make_shared<TcpSharedState>(config)),
        sender({"127.0.0.1"}, 1, shared, config, nullptr) {}

  TcpConfig config;
  std::shared_ptr<TcpSharedState> shared;
  TcpSender sender;
};

TEST(TcpSenderTest, ARefusedConnectLeavesThePeerInBackoffUntilAConnectSucceeds) {
  common::ManualClock clock(seconds(100));
  common::ScopedClockOverride use(clock);
  SenderFixture fixture;
  const std::uint16_t port = closed_port();
  const auto peer = loopback(port);
  const auto refused = fixture.sender.send(peer, TrafficClass::UserData, message(40));
  ASSERT_EQ(code_of(refused), TransportErrorCode::TcpConnectionRefused);
  EXPECT_TRUE(refused.error().transport_error()->message.starts_with(
      "TCP connect to 127.0.0.1:" + std::to_string(port) + " failed: "))
      << refused.error().to_string();
  EXPECT_EQ(refused.error().kind(), IoErrorKind::ConnectionRefused);

  clock.advance(milliseconds(200));
  const auto waiting = fixture.sender.send(peer, TrafficClass::UserData, message(40));
  ASSERT_EQ(code_of(waiting), TransportErrorCode::TcpReconnectBackoff);
  EXPECT_EQ(
      waiting.error().transport_error()->message,
      "peer 127.0.0.1:" + std::to_string(port) + " is in reconnect backoff for another 300ms");
  EXPECT_EQ(waiting.error().kind(), IoErrorKind::WouldBlock);

  // Once the wait is over, a connect that succeeds clears the entry.
  SilentListener listener;
  fixture.shared->backoff.record_connect_failure(loopback(listener.port), refused.error());
  clock.advance(milliseconds(500));
  EXPECT_TRUE(fixture.sender.send(loopback(listener.port), TrafficClass::UserData, message(40)));
  EXPECT_FALSE(fixture.shared->backoff.entry(loopback(listener.port)));
  EXPECT_EQ(fixture.sender.connection_count(), 1u);

  const auto short_message =
      fixture.sender.send(loopback(listener.port), TrafficClass::UserData, message(19));
  EXPECT_EQ(code_of(short_message), TransportErrorCode::TcpFrameInvalidLength);
  const auto too_large = fixture.sender.send(peer, TrafficClass::UserData, message(65537));
  EXPECT_EQ(code_of(too_large), TransportErrorCode::TcpFrameTooLarge);
}

TEST(TcpSenderTest, APeerThatStopsReadingFillsTheBacklogThenStalls) {
  common::ManualClock clock(seconds(100));
  common::ScopedClockOverride use(clock);
  TcpConfig config;
  config.socket.so_sndbuf = 4096;
  SenderFixture fixture(config);
  SilentListener listener;
  const auto peer = loopback(listener.port);
  const std::string name = "127.0.0.1:" + std::to_string(listener.port);

  // Bounded: the kernel's buffers and the 8 MiB backlog hold a few hundred of these.
  IoResult<void> sent;
  int frames = 0;
  for (; frames < 2000; ++frames) {
    sent = fixture.sender.send(peer, TrafficClass::UserData, message(65536));
    if (!sent) break;
  }
  ASSERT_FALSE(sent) << "the backlog never filled";
  ASSERT_EQ(code_of(sent), TransportErrorCode::TcpPeerSendQueueFull) << sent.error().to_string();
  EXPECT_EQ(sent.error().transport_error()->message,
            "peer " + name + " has no room for a UserData frame");
  EXPECT_EQ(fixture.sender.connection_count(), 1u);
  EXPECT_GT(frames, 8388608 / 65544 - 1);

  clock.advance(milliseconds(4900));
  EXPECT_NE(code_of(fixture.sender.send(peer, TrafficClass::Discovery, message(100))),
            TransportErrorCode::TcpConnectionTimeout);
  // The kernel may still take a trickle as its buffers settle, which is progress; once they are
  // full for good, 5 s without progress close the connection.
  clock.advance(milliseconds(100));
  IoResult<void> stalled = fixture.sender.send(peer, TrafficClass::UserData, message(100));
  for (int round = 0; round < 20 && code_of(stalled) != TransportErrorCode::TcpConnectionTimeout;
       ++round) {
    clock.advance(milliseconds(5000));
    stalled = fixture.sender.send(peer, TrafficClass::UserData, message(100));
  }
  ASSERT_EQ(code_of(stalled), TransportErrorCode::TcpConnectionTimeout);
  EXPECT_EQ(stalled.error().transport_error()->message,
            "peer " + name + " took no bytes for over 5s");
  EXPECT_EQ(fixture.sender.connection_count(), 0u);
}

TEST(TcpSenderTest, AFilteredPeerIsRefusedAndLoggedOnce) {
  test_support::TempDir dir;
  auto r = test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    TcpPluginSettings settings;
    settings.addresses = {"127.0.0.1"};
    settings.unicast_bind_address = "127.0.0.1";
    settings.config.bind_port = 0;
    settings.config.initial_peers = {loopback(7400)};
    auto plugin = TcpTransportPlugin::create(settings);
    if (!plugin) return "create: " + plugin.error().to_string();
    const auto locator = types::Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, {127, 0, 0, 1}, 7401);
    std::string report;
    for (int i = 0; i < 2; ++i) {
      const auto sent = (*plugin)->send(message(40), SendDestination::to_locator(locator));
      if (sent) return std::string("sent");
      report += std::string(io_error_kind_name(sent.error().kind())) + ": " +
                sent.error().to_string() + "\n";
    }
    return report;
  });
  const std::string refusal =
      "peer 127.0.0.1:7401 is not among the initial peers and undefined peers are not "
      "accepted; nothing sent";
  EXPECT_EQ(r.report, "PermissionDenied: " + refusal + "\nPermissionDenied: " + refusal + "\n");
  EXPECT_EQ(test_support::log_messages(r.out), std::vector<std::string>{refusal});
  for (const auto& line : test_support::parse_log_text(r.out)) {
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.target, "zorvane::rtps::transport::tcp::tcp_sender");
  }
}

}  // namespace
}  // namespace zorvane::rtps::transport::tcp
