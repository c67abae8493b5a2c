// Connections that connect and never send a frame, held by the hundred and opened again as soon
// as they are closed, must not keep a new participant from reaching a TCP listener: its
// samples arrive within seconds, not after the silent ones' first-frame deadline.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/transport/udp/owned_fd.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/tcp/tcp_bridge_support.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using bridge_testing::since;
using bridge_testing::within;
using std::chrono::milliseconds;
using transport::udp::OwnedFd;

// Holds `count` connections to 127.0.0.1:`port` that send nothing, opening a new one for each
// that the server closes. Bounded: at most `max_opened` connections in all and `lifetime` of
// running, whichever ends first; it stops when destroyed.
class SilentConnections {
 public:
  SilentConnections(std::uint16_t port, std::size_t count, std::size_t max_opened,
                    milliseconds lifetime)
      : port_(port), max_opened_(max_opened), deadline_(Clock::now() + lifetime) {
    fds_.resize(count);
    for (auto& fd : fds_) fd = open();
    thread_ = std::thread([this] { run(); });
  }
  ~SilentConnections() {
    stop_ = true;
    thread_.join();
  }

  std::size_t opened() const { return opened_.load(); }

 private:
  OwnedFd open() {
    if (opened_ >= max_opened_) return OwnedFd();
    ++opened_;
    OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
  }

  void run() {
    std::vector<pollfd> entries(fds_.size());
    while (!stop_ && Clock::now() < deadline_) {
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (!fds_[i]) fds_[i] = open();
        entries[i] = {fds_[i].get(), POLLIN | POLLRDHUP, 0};
      }
      if (::poll(entries.data(), entries.size(), 50) <= 0) continue;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        // The server never writes: any of these means it closed the connection.
        if (entries[i].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) fds_[i] = OwnedFd();
      }
    }
  }

  const std::uint16_t port_;
  const std::size_t max_opened_;
  const Clock::time_point deadline_;
  std::vector<OwnedFd> fds_;
  std::atomic<std::size_t> opened_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr int kSamples = 5;
// Well under the 20 s after which the silent connections would have given way on their own.
constexpr milliseconds kDeliveryLimit(8000);

// A reader's participant is flooded with 300 silent connections (more than its connection
// table holds); then a writer's participant starts and must deliver within the limit, counted
// from its creation.
std::string new_writer_delivers_through_silent_connections() {
  auto reader_side = DcpsBridge::create(0, bridge_testing::tcp_qos(7821, 7822));
  if (!reader_side || !(*reader_side)->start()) return "reader side failed";
  SilentConnections silent(7821, 300, 200000, milliseconds(20000));
  // The table is full and the flood renews what is closed: as many again have been opened.
  if (!within(milliseconds(5000), [&] { return silent.opened() >= 600; })) {
    return "silent connections not renewed: " + std::to_string(silent.opened()) + " opened";
  }

  const auto start = Clock::now();
  auto writer_side = DcpsBridge::create(0, bridge_testing::tcp_qos(7822, 7821));
  if (!writer_side || !(*writer_side)->start()) return "writer side failed";
  const auto left = [&] { return kDeliveryLimit - since(start); };
  if (!within(left(), [&] {
        return bridge_testing::knows(**writer_side, **reader_side) &&
               bridge_testing::knows(**reader_side, **writer_side);
      })) {
    return "no discovery after " + std::to_string(since(start).count()) + " ms";
  }
  auto pair = bridge_testing::ReliablePair::create(**writer_side, **reader_side, "Flooded");
  if (!pair) return pair.error();
  if (!within(left(), [&] { return pair->matched(); })) {
    return "no match after " + std::to_string(since(start).count()) + " ms, " +
           std::to_string(silent.opened()) + " silent connections opened";
  }
  if (!pair->write(kSamples)) return "write";
  within(left(), [&] { return pair->payloads().size() >= kSamples; });
  if (auto order = pair->check_in_order(kSamples); order != "ok") {
    return order + " after " + std::to_string(since(start).count()) + " ms, " +
           std::to_string(silent.opened()) + " silent connections opened";
  }
  if (!(*writer_side)->shutdown() || !(*reader_side)->shutdown()) return "shutdown failed";
  return "ok";
}

TEST(TcpIdleConnectionsTest, ANewWriterDeliversWhileSilentConnectionsFillTheReadersListener) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), [] { return new_writer_delivers_through_silent_connections(); }));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
