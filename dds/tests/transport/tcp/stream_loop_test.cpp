// The stream listening loop over a real TCP listener on loopback: frames cut and classified,
// connections closed for bad frames, silence, the connection bound (and who makes room when it
// is reached) and the peer list, and the participant's own queued messages.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/task/stream_listening/stream_loop.hpp"
#include "rtps/transport/tcp/framing.hpp"
#include "rtps/transport/tcp/tcp_listener.hpp"
#include "rtps/transport/tcp/tcp_transport_plugin.hpp"
#include "rtps/transport/udp/owned_fd.hpp"

namespace zorvane::rtps::task::stream_listening {
namespace {

namespace tcp = transport::tcp;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// An RTPS message with one DATA from a writer whose entity kind is `writer_kind`.
Bytes data_message(std::uint8_t writer_kind, std::uint8_t tag) {
  // The RTPS header: the magic, version 2.4 and a two-byte vendor id. The resize then fills the
  // 12-byte GUID prefix with `tag`, so messages with different tags differ in their bytes.
  Bytes message = {'R', 'T', 'P', 'S', 2, 4, 1, 0x0f};
  message.resize(20, tag);
  // Little-endian DATA (flag 0x01) with a length of 20: 4 header bytes plus 20 make 24, so the
  // whole message is 44 bytes. The writer's entity id ends in `writer_kind`, and the sequence
  // number is 1.
  const Bytes data = {0x15, 0x01, 20, 0,           0, 0, 16, 0, 0, 0, 0, 0,
                      0,    0,    1,  writer_kind, 0, 0, 0,  0, 1, 0, 0, 0};
  message.insert(message.end(), data.begin(), data.end());
  return message;
}

Bytes frame_of(const Bytes& message) {
  Bytes frame;
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
  // Bytes does not allow.
  EXPECT_TRUE(tcp::encode_frame(message, frame));
  return frame;
}

struct Received {
  // A copy of the delivered bytes, so it stays valid after the callback returns.
  Bytes bytes;
  // Tells which of the loop's two callbacks delivered the message.
  bool discovery;
  common::SocketAddress source;
};

// A loop on its own thread over a fresh plugin's listener; what it hands on is recorded.
class RunningLoop {
 public:
  explicit RunningLoop(tcp::TcpConfig config = {}, bool start = true) {
    // Overrides any port in the caller's config, so that the system picks a free one; port()
    // reports which.
    config.bind_port = 0;
    tcp::TcpPluginSettings settings;
    settings.addresses = {"127.0.0.1"};
    settings.unicast_bind_address = "127.0.0.1";
    settings.config = std::move(config);
    auto plugin = tcp::TcpTransportPlugin::create(settings);
    EXPECT_TRUE(plugin);
    plugin_ = *plugin;
    auto taken = plugin_->take_stream_listener();
    listener_ = std::get<transport::TransportListener::Tcp>(taken->form).listener;
    loop_.waker_cell = std::make_shared<utils::threads::WakerCell>();
    // The callbacks capture `this`, so the object must stay in place and outlive the loop thread.
    loop_.stop_requested = [this] { return stop_.load(); };
    loop_.discovery = [this](const serialize::SharedBytes& b, const common::SocketAddress& s) {
      record(b, true, s);
    };
    loop_.user = [this](const serialize::SharedBytes& b, const common::SocketAddress& s) {
      record(b, false, s);
    };
    // Without a start, a test can queue messages first and call start() itself.
    if (start) this->start();
  }
  ~RunningLoop() {
    // The flag is set before the wake, so a loop that wakes up already sees it. The join must
    // finish before the members used by the callbacks are destroyed.
    stop_ = true;
    (void)loop_.waker_cell->wake();
    // Not joinable when the loop was never started or stop_and_join has already run.
    if (thread_.joinable()) thread_.join();
  }

  void start() {
    thread_ = std::thread([this] { result_ = run_stream_loop(*listener_, loop_); });
  }
  std::uint16_t port() const { return *plugin_->stream_port(); }
  tcp::TcpTransportPlugin& plugin() { return *plugin_; }
  // Returns a copy taken under the lock, since the loop thread may append at any moment.
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Polls for about three seconds (300 times 10 ms). More than `count` messages also satisfy it,
  // so tests that need an exact number check the size afterwards.
  bool wait_for(std::size_t count) {
    for (int i = 0; i < 300; ++i) {
      if (received().size() >= count) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
  // Stops the loop at the first message handed on.
  void stop_on_first() { stop_on_first_ = true; }
  // Needs a started loop, as it joins unconditionally. After it no more messages can be recorded.
  void stop_and_join() {
    stop_ = true;
    (void)loop_.waker_cell->wake();
    thread_.join();
  }

 private:
  // Runs on the loop's thread for both classes of message.
  void record(const serialize::SharedBytes& bytes, bool discovery,
              const common::SocketAddress& source) {
    std::lock_guard lock(mutex_);
    received_.push_back({Bytes(bytes.begin(), bytes.end()), discovery, source});
    // Set inside the callback, so the loop can see the stop before it takes the next message.
    if (stop_on_first_) stop_ = true;
  }

  std::shared_ptr<tcp::TcpTransportPlugin> plugin_;
  std::shared_ptr<tcp::TcpStreamListener> listener_;
  StreamLoop loop_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stop_on_first_{false};
  std::mutex mutex_;
  std::vector<Received> received_;
  transport::IoResult<void> result_;
  std::thread thread_;
};

// A client socket connected to 127.0.0.1:`port`, from `source` when given.
transport::udp::OwnedFd connect_to(std::uint16_t port, std::uint32_t source = INADDR_LOOPBACK) {
  transport::udp::OwnedFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in from{};
  // The port stays 0: the bind fixes only the source address and the system picks the port.
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(source);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  return fd;
}

void send_all(int fd, const Bytes& bytes) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process.
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// True when the server closed the connection within `limit`.
bool closed_by_server(int fd, milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  // Readable covers data, end of stream and reset alike. A quiet connection costs the whole
  // `limit` before the answer is false.
  if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) return false;
  char byte = 0;
  // A close with unread bytes in the server's buffer arrives as a reset.
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  // Zero is an orderly close. A received byte means the connection is still open, and that byte is
  // consumed.
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

TEST(StreamLoopTest, FramesOfOneSegmentAreHandedOnInOrderByClass) {
  RunningLoop loop;
  // The top two bits of the entity kind mark built-in entities: 0xc2 has them set and goes to
  // discovery, 0x02 does not and goes to the user callback.
  const Bytes builtin = frame_of(data_message(0xc2, 1));
  const Bytes user = frame_of(data_message(0x02, 2));
  auto client = connect_to(loop.port());
  send_all(client.get(), concat(builtin, user));
  ASSERT_TRUE(loop.wait_for(2));
  const auto got = loop.received();
  // Messages from a connection are handed on as the whole frame, not just the RTPS message inside
  // it.
  EXPECT_EQ(got[0].bytes, builtin);
  EXPECT_TRUE(got[0].discovery);
  EXPECT_EQ(got[1].bytes, user);
  EXPECT_FALSE(got[1].discovery);
  // The peer's address as accepted (an ephemeral port), not the listener's.
  EXPECT_EQ(std::get<common::SocketAddressV4>(got[0].source).ip,
            (common::Ipv4Address{127, 0, 0, 1}));
  EXPECT_FALSE(closed_by_server(client.get(), milliseconds(50)));
}

TEST(StreamLoopTest, AFrameArrivingInPiecesIsHandedOnOnceComplete) {
  RunningLoop loop;
  const Bytes frame = frame_of(data_message(0x02, 3));
  auto client = connect_to(loop.port());
  for (std::size_t at = 0; at < frame.size(); at += 10) {
    send_all(client.get(),
             Bytes(frame.begin() + at, frame.begin() + std::min(at + 10, frame.size())));
    // The pause makes it likely that the loop reads the pieces separately instead of finding them
    // already joined.
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(loop.wait_for(1));
  EXPECT_EQ(loop.received().size(), 1u);
  EXPECT_EQ(loop.received()[0].bytes, frame);
}

TEST(StreamLoopTest, ABadFrameClosesTheConnectionAfterTheFramesBeforeIt) {
  RunningLoop loop;
  const Bytes good = frame_of(data_message(0x02, 4));
  Bytes bad = good;
  // Overwrites only the first four bytes; the size and the rest of the frame stay as they were.
  std::memcpy(bad.data(), "HTTP", 4);
  auto client = connect_to(loop.port());
  // The good frame after the bad one must be lost with the connection, which is why the count
  // below stays at 1.
  send_all(client.get(), concat(concat(good, bad), good));
  EXPECT_TRUE(closed_by_server(client.get(), milliseconds(3000)));
  ASSERT_TRUE(loop.wait_for(1));
  EXPECT_EQ(loop.received().size(), 1u);
  // Another connection is served as before.
  auto next = connect_to(loop.port());
  send_all(next.get(), good);
  EXPECT_TRUE(loop.wait_for(2));
}

TEST(StreamLoopTest, ASilentConnectionIsClosedAtItsFirstFrameDeadline) {
  tcp::TcpConfig config;
  config.peer_handshake_timeout = milliseconds(300);
  RunningLoop loop(config);
  auto silent = connect_to(loop.port());
  auto talking = connect_to(loop.port());
  send_all(talking.get(), frame_of(data_message(0x02, 5)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(closed_by_server(silent.get(), milliseconds(3000)));
  // The clock starts after both connects, when part of the 300 ms has already passed, so the lower
  // bound leaves 100 ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
  // A connection that sent its first frame has no deadline any more.
  EXPECT_FALSE(closed_by_server(talking.get(), milliseconds(400)));
}

// Fills the connection table, in batches well under the accept backlog; `first(i)` is sent on
// connection i right after its connect.
std::vector<transport::udp::OwnedFd> fill_table(std::uint16_t port,
                                                const std::function<Bytes(std::size_t)>& first) {
  std::vector<transport::udp::OwnedFd> clients;
  for (std::size_t i = 0; i < tcp::TcpListener::kMaxConnections; ++i) {
    clients.push_back(connect_to(port));
    // An empty result from `first` leaves the connection silent.
    if (const Bytes bytes = first(i); !bytes.empty()) send_all(clients.back().get(), bytes);
    // Pauses after connections 64, 128 and so on, giving the loop time to accept them.
    if (i % 64 == 63) std::this_thread::sleep_for(milliseconds(100));
  }
  // Lets the last batch be accepted before the caller relies on a full table.
  std::this_thread::sleep_for(milliseconds(200));
  return clients;
}

// When the table is full, a new connection takes the place of the oldest one that has not
// sent a complete frame: silence and half a frame count alike, a frame protects for good.
TEST(StreamLoopTest, AFullTableMakesRoomByClosingTheOldestConnectionWithoutAFrame) {
  RunningLoop loop;
  const Bytes frame = frame_of(data_message(0x02, 9));
  const Bytes half(frame.begin(), frame.begin() + 10);
  // Connection 0 sends a whole frame, connection 1 only ten bytes of one, and the others nothing.
  auto clients = fill_table(loop.port(), [&](std::size_t i) {
    return i == 0 ? frame : i == 1 ? half : Bytes();
  });
  // Connection 0 is protected only once its frame has been processed, so the extra connection must
  // wait for that.
  ASSERT_TRUE(loop.wait_for(1));

  auto first_extra = connect_to(loop.port());
  // Connection 0 is older but has sent its frame, so the oldest candidate is connection 1.
  EXPECT_TRUE(closed_by_server(clients[1].get(), milliseconds(3000)));
  send_all(first_extra.get(), frame);
  // Once its frame has arrived, the first extra connection is protected too, and the next one to
  // go is connection 2.
  ASSERT_TRUE(loop.wait_for(2));
  auto second_extra = connect_to(loop.port());
  EXPECT_TRUE(closed_by_server(clients[2].get(), milliseconds(3000)));
  EXPECT_FALSE(closed_by_server(clients[0].get(), milliseconds(10)));
  EXPECT_FALSE(closed_by_server(first_extra.get(), milliseconds(10)));
  EXPECT_FALSE(closed_by_server(second_extra.get(), milliseconds(10)));
  // Next in line, and still open: each new connection closes just one old one.
  EXPECT_FALSE(closed_by_server(clients[3].get(), milliseconds(10)));
  EXPECT_FALSE(closed_by_server(clients.back().get(), milliseconds(10)));
}

TEST(StreamLoopTest, ATableOfConnectionsThatSentFramesClosesNewOnesAtOnce) {
  RunningLoop loop;
  const Bytes frame = frame_of(data_message(0x02, 10));
  auto clients = fill_table(loop.port(), [&](std::size_t) { return frame; });
  // Every connection must have its frame recorded first, or one of them could still be closed to
  // make room.
  ASSERT_TRUE(loop.wait_for(tcp::TcpListener::kMaxConnections));
  auto extra = connect_to(loop.port());
  // The connect itself succeeds, because the kernel completes it before the loop accepts the
  // socket; the refusal shows up as a close.
  EXPECT_TRUE(closed_by_server(extra.get(), milliseconds(3000)));
  EXPECT_FALSE(closed_by_server(clients.front().get(), milliseconds(10)));
  EXPECT_FALSE(closed_by_server(clients.back().get(), milliseconds(10)));
  // A closed one frees its place.
  clients.pop_back();
  // Time for the loop to notice the closed client and release its entry.
  std::this_thread::sleep_for(milliseconds(200));
  auto again = connect_to(loop.port());
  EXPECT_FALSE(closed_by_server(again.get(), milliseconds(300)));
}

TEST(StreamLoopTest, OnlyInitialPeersAreAcceptedWhenUndefinedPeersAreNot) {
  tcp::TcpConfig config;
  // Any port: an accepted socket's port is an ephemeral one.
  config.initial_peers = {common::SocketAddressV4{{127, 0, 0, 2}, 7400}};
  RunningLoop loop(config);
  auto stranger = connect_to(loop.port());
  auto listed = connect_to(loop.port(), 0x7f000002);
  EXPECT_TRUE(closed_by_server(stranger.get(), milliseconds(3000)));
  send_all(listed.get(), frame_of(data_message(0x02, 6)));
  ASSERT_TRUE(loop.wait_for(1));
  EXPECT_FALSE(closed_by_server(listed.get(), milliseconds(50)));

  tcp::TcpConfig open = config;
  open.accept_undefined_peers = true;
  RunningLoop open_loop(open);
  auto anyone = connect_to(open_loop.port());
  EXPECT_FALSE(closed_by_server(anyone.get(), milliseconds(200)));
}

TEST(StreamLoopTest, OwnQueuedMessagesAreDeliveredWithTheOwnAddress) {
  RunningLoop loop;
  const Bytes message = data_message(0x02, 7);
  const auto own =
      types::Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, {127, 0, 0, 1}, loop.port());
  // The destination is the plugin's own listening address, so the message goes through its queue
  // and not over a connection.
  ASSERT_TRUE(loop.plugin().send(message, transport::SendDestination::to_locator(own)));
  ASSERT_TRUE(loop.wait_for(1));
  const auto got = loop.received();
  // A queued message arrives as it was sent, without the framing that messages from a connection
  // carry.
  EXPECT_EQ(got[0].bytes, message);
  EXPECT_FALSE(got[0].discovery);
  EXPECT_EQ(got[0].source,
            (common::SocketAddress{common::SocketAddressV4{{127, 0, 0, 1}, loop.port()}}));
  // Delivery must also give back the bytes counted against the queue.
  EXPECT_EQ(loop.plugin().shared()->queue.queued_bytes(), 0u);
}

TEST(StreamLoopTest, TheStopFlagEndsTheLoopBetweenQueuedMessages) {
  // The loop is not started yet, so all three messages are waiting when it begins.
  RunningLoop loop({}, false);
  const Bytes message = data_message(0x02, 8);
  const auto own =
      types::Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, {127, 0, 0, 1}, loop.port());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(loop.plugin().send(message, transport::SendDestination::to_locator(own)));
  }
  // Must come before start(), or the loop could deliver more than one message before the flag is
  // set.
  loop.stop_on_first();
  loop.start();
  ASSERT_TRUE(loop.wait_for(1));
  loop.stop_and_join();
  // Read after the join, so the count is final: the stop came between the first and second
  // message.
  EXPECT_EQ(loop.received().size(), 1u);
  // The queue is closed with the loop: later pushes are dropped.
  EXPECT_EQ(loop.plugin().shared()->queue.queued_bytes(), 0u);
  // The send still reports success after the loop has ended, though nothing is queued.
  ASSERT_TRUE(loop.plugin().send(message, transport::SendDestination::to_locator(own)));
  EXPECT_EQ(loop.plugin().shared()->queue.size(), 0u);
}

}  // namespace
}  // namespace zorvane::rtps::task::stream_listening
