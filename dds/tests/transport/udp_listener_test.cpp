/*
 * Tests the UDP receive path from the buffer upwards: first ReceiveArea alone, then UDPListener
 * and UdpSender over real loopback sockets. The central rule is that a received slice keeps its
 * bytes for as long as someone holds it, while storage that nobody refers to is used again. The
 * buffer tests prove this by comparing addresses as well as contents. The socket tests then cover
 * time-outs, interruption, port sharing, logged failures, address checks and buffer sizes.
 * Listeners are bound to port 0 so that the system picks a free port and tests do not collide.
 */
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "common/scoped_env_override.hpp"
#include "rtps/transport/udp/receive_area.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_sender.hpp"
#include "transport/udp_test_support.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

using udp_testing::loopback;
using udp_testing::wait_message;

// Byte i is seed + 7 * i modulo 256: pattern(3, 250) gives 250, 1, 8. Two different seeds differ
// at every position, so data overwritten by another datagram shows up.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Imitates one receive: take the free space, fill its front, then split off just the bytes
// written. `bytes` must fit into the space returned, of which only kReadSize is expected, because
// the copy itself has no bound.
serialize::SharedBytes receive_into(ReceiveArea& area, const std::vector<std::uint8_t>& bytes) {
  auto space = area.free_space();
  EXPECT_GE(space.size(), ReceiveArea::kReadSize);
  std::copy(bytes.begin(), bytes.end(), space.begin());
  return area.split_off(bytes.size());
}

// `begin` has to be the start of a storage for the range to be right; only the slice's first byte
// is tested.
bool inside(const serialize::SharedBytes& slice, const std::uint8_t* begin) {
  return slice.data() >= begin && slice.data() < begin + ReceiveArea::kCapacity;
}

TEST(ReceiveAreaTest, SlicesKeepTheirBytesWhenTheAreaRollsOver) {
  ReceiveArea area;
  // `c` has the full kReadSize, the largest receive that free_space is expected to have room for.
  const auto a = pattern(100, 1), b = pattern(200, 2), c = pattern(ReceiveArea::kReadSize, 3);
  const serialize::SharedBytes first = receive_into(area, a);
  const serialize::SharedBytes second = receive_into(area, b);
  const serialize::SharedBytes third = receive_into(area, c);
  // Back to back in one area.
  EXPECT_EQ(second.data(), first.data() + first.size());
  EXPECT_EQ(third.data(), second.data() + second.size());

  const std::uint8_t* first_area = first.data();
  serialize::SharedBytes last;
  for (int i = 0; i < 40; ++i)
    last = receive_into(area, pattern(60000, static_cast<std::uint8_t>(i)));
  // The three early slices are still held, so their storage may not be handed out again, even
  // after 40 * 60000 = 2400000 further bytes.
  EXPECT_FALSE(inside(last, first_area)) << "storage still referred to was written again";
  EXPECT_EQ(std::vector(first.begin(), first.end()), a);
  EXPECT_EQ(std::vector(second.begin(), second.end()), b);
  EXPECT_EQ(std::vector(third.begin(), third.end()), c);
}

TEST(ReceiveAreaTest, StorageIsReusedOnceNoSliceRefersToIt) {
  ReceiveArea area;
  // The slice dies at the end of this statement, so `base` serves only as an address to compare
  // with and is never read through.
  const std::uint8_t* base = receive_into(area, pattern(10, 0)).data();  // dropped at once
  // Fill the rest so that the next receive needs new room.
  const std::uint8_t* end = nullptr;
  while (true) {
    // Declared inside the loop, so the slice is released before the next receive and nothing holds
    // the storage when it runs full.
    serialize::SharedBytes slice = receive_into(area, pattern(60000, 1));
    if (slice.data() == base) break;  // rolled over onto the same storage
    // Until the roll-over each slice must start where the one before it ended; any other address
    // except `base` means that new storage was allocated.
    ASSERT_TRUE(end == nullptr || slice.data() == end) << "new storage though nothing held it";
    end = slice.data() + slice.size();
  }
  // Held now: the next roll-over must not reuse it.
  serialize::SharedBytes held = receive_into(area, pattern(10, 9));
  serialize::SharedBytes slice;
  // Ends on either outcome: a slice outside the old storage, or one back at its start. The second
  // would be wrong reuse, and the check after the loop then fails instead of the loop running on.
  do {
    slice = receive_into(area, pattern(60000, 2));
  } while (inside(slice, base) && slice.data() != base);
  EXPECT_FALSE(inside(slice, base));
  EXPECT_EQ(std::vector(held.begin(), held.end()), pattern(10, 9));
}

// A holder that never lets go, as a reader that never takes: the area pins at most its bound
// of storages, and past it each datagram gets a buffer of its own; once the slices go, the
// storages are used again.
TEST(ReceiveAreaTest, HeldSlicesPinAtMostTheBoundOfStoragesThenDatagramsAreCopied) {
  ReceiveArea area;
  constexpr std::size_t kLength = 60000;
  constexpr std::size_t kPerStorage = ReceiveArea::kCapacity / kLength;
  std::vector<serialize::SharedBytes> held;
  // kPerStorage is rounded down to whole datagrams, so this sends enough to fill two storages more
  // than the bound allows.
  for (std::size_t i = 0; i < (ReceiveArea::kMaxStorages + 2) * kPerStorage; ++i) {
    held.push_back(receive_into(area, pattern(kLength, static_cast<std::uint8_t>(i))));
    ASSERT_LE(area.storages(), ReceiveArea::kMaxStorages);
  }
  EXPECT_EQ(area.storages(), ReceiveArea::kMaxStorages);
  // Compared only after the last receive, so that a later datagram written over an earlier one is
  // noticed.
  for (std::size_t i = 0; i < held.size(); ++i) {
    ASSERT_EQ(std::vector(held[i].begin(), held[i].end()),
              pattern(kLength, static_cast<std::uint8_t>(i)))
        << "datagram " << i;
  }
  // The last ones lie in no storage: none follows the one before it.
  EXPECT_NE(held.back().data(), held[held.size() - 2].data() + kLength);

  // With the slices gone, two small receives must lie next to each other again, which shows that
  // they share a storage and are no longer given separate buffers.
  held.clear();
  const serialize::SharedBytes first = receive_into(area, pattern(10, 1));
  const serialize::SharedBytes second = receive_into(area, pattern(10, 2));
  EXPECT_EQ(second.data(), first.data() + first.size());
  EXPECT_LE(area.storages(), ReceiveArea::kMaxStorages);
}

TEST(UDPListenerTest, BackToBackDatagramsArriveWholeInOneArea) {
  auto listener = UDPListener::new_unicast(0);
  ASSERT_TRUE(listener) << listener.error().to_string();
  ASSERT_NE(listener->port(), 0);
  EXPECT_TRUE(listener->receive_buffer_size().has_value());
  auto sender = UdpSender::create("127.0.0.1", "127.0.0.1", 1);
  ASSERT_TRUE(sender) << sender.error().to_string();

  EXPECT_FALSE(listener->get_message()) << "nothing was sent yet";
  // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
  // header.
  const std::vector<std::vector<std::uint8_t>> datagrams = {pattern(1, 1), pattern(1500, 2),
                                                            pattern(65507, 3)};
  for (const auto& d : datagrams) ASSERT_TRUE(sender->send_to(loopback(listener->port()), d));
  std::vector<ReceivedMessage> received;
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    auto message = wait_message(*listener);
    ASSERT_TRUE(message) << "datagram " << i;
    EXPECT_EQ(message->source, common::SocketAddress(loopback(sender->local_port())));
    received.push_back(std::move(*message));
  }
  // Slices are packed without padding: the second starts 1 byte after the first, and the third
  // 1500 bytes after the second.
  EXPECT_EQ(received[1].bytes.data(), received[0].bytes.data() + 1);
  EXPECT_EQ(received[2].bytes.data(), received[1].bytes.data() + 1500);

  // Enough traffic to roll the area over twice; the first three keep their bytes.
  for (int i = 0; i < 40; ++i) {
    // Each datagram is taken before the next is sent, so they do not pile up in the socket buffer,
    // where an overflow would drop some.
    ASSERT_TRUE(sender->send_to(loopback(listener->port()), pattern(60000, 9)));
    ASSERT_TRUE(wait_message(*listener));
  }
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    EXPECT_EQ(std::vector(received[i].bytes.begin(), received[i].bytes.end()), datagrams[i]);
  }
}

// A blocking receive waits for a datagram up to its time-out, and an interrupt from another
// thread ends the one in progress and every later one at once.
TEST(UDPListenerTest, BlockingReceivesWaitUpToTheirTimeOutUntilInterrupted) {
  using Clock = std::chrono::steady_clock;
  using namespace std::chrono_literals;
  auto listener = UDPListener::new_unicast(0);
  ASSERT_TRUE(listener) << listener.error().to_string();
  ASSERT_TRUE(listener->block_receives(150ms));
  auto sender = UdpSender::create("127.0.0.1", "127.0.0.1", 1);
  ASSERT_TRUE(sender) << sender.error().to_string();

  auto started = Clock::now();
  EXPECT_FALSE(listener->get_message());
  // The bound is 50 ms below the time-out, which leaves room for timer inaccuracy but still rules
  // out an immediate return.
  EXPECT_GE(Clock::now() - started, 100ms) << "the receive waited for its time-out";

  // The 30 ms delay is well short of the 150 ms time-out, so the datagram should arrive while the
  // main thread is already waiting.
  std::thread late([&] {
    std::this_thread::sleep_for(30ms);
    (void)sender->send_to(loopback(listener->port()), pattern(100, 4));
  });
  auto message = listener->get_message();
  ASSERT_TRUE(message) << "a datagram sent while the receive waits ends it";
  EXPECT_EQ(std::vector(message->bytes.begin(), message->bytes.end()), pattern(100, 4));
  late.join();

  // The time-out is now far above the 5 s limit checked below, so a receive that merely timed out
  // cannot pass for an interrupted one.
  ASSERT_TRUE(listener->block_receives(10s));
  const int fd = listener->fd();
  // Interrupting needs only the descriptor, which is copied here, so this thread does not touch
  // the listener object that the main thread is using.
  std::thread interrupter([fd] {
    std::this_thread::sleep_for(30ms);
    UDPListener::interrupt(fd);
  });
  started = Clock::now();
  (void)listener->get_message();
  EXPECT_LT(Clock::now() - started, 5s) << "the interrupt ended the waiting receive";
  interrupter.join();
  started = Clock::now();
  // A single receive that waited would take up to 10 s, so three within 1 s show that the
  // interrupt stays in effect.
  for (int i = 0; i < 3; ++i) (void)listener->get_message();
  EXPECT_LT(Clock::now() - started, 1s) << "later receives return at once";
}

TEST(UDPListenerTest, UnicastPortInUseIsAnError) {
  auto first = UDPListener::new_unicast(0);
  ASSERT_TRUE(first);
  // `first` is still open here, and that is what makes the port unavailable.
  auto second = UDPListener::new_unicast(first->port());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), IoErrorKind::AddrInUse);
  // Multicast listeners share their port.
  const std::vector<std::string> addresses = {"127.0.0.1", "::1", "not an address"};
  // The list mixes an IPv4 address, an IPv6 address and plain text: entries that cannot be joined
  // over IPv4 must not make the creation fail.
  auto group_a = UDPListener::new_multicast(0, addresses);
  ASSERT_TRUE(group_a) << group_a.error().to_string();
  auto group_b = UDPListener::new_multicast(group_a->port(), addresses);
  EXPECT_TRUE(group_b) << group_b.error().to_string();
}

TEST(UDPListenerTest, FailuresAreLoggedWithTheirTexts) {
  test_support::TempDir dir;
  // Runs in a child so that the log setting and the replaced descriptor below do not affect the
  // other tests. The lambda returns its findings as text, which the parent compares through
  // `r.report`.
  auto r = test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    // Not an address of this host: the join fails and nothing is sent.
    const std::vector<std::string> addresses = {"203.0.113.9", "127.0.0.1"};
    auto group = UDPListener::new_multicast(0, addresses);
    if (!group) return "multicast: " + group.error().to_string();
    auto listener = UDPListener::new_unicast(0);
    if (!listener) return "unicast: " + listener.error().to_string();
    // A descriptor that is no socket underneath the listener.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, listener->fd());
    ::close(null_fd);
    // The listener's descriptor number now refers to /dev/null, so the receive fails with "not a
    // socket" rather than finding an empty queue.
    const bool failed_receive = !listener->get_message();
    // Closed: nothing, and nothing more in the log.
    listener->close();
    const bool closed_receive = !listener->get_message();
    return std::string(failed_receive && closed_receive ? "none" : "message");
  });
  EXPECT_EQ(r.report, "none");
  // The whole list is compared, so it also proves silence: neither the loopback join nor the
  // receive after close may add a line. 19 and 88 are the Linux numbers for these errors.
  EXPECT_EQ(test_support::log_messages(r.out),
            (std::vector<std::string>{
                "Fail - join_multicast_v4 : No such device (os error 19) "
                "203.0.113.9",
                "UDPListener::get_message failed: Socket operation on non-socket (os error 88)"}));
  for (const auto& line : test_support::parse_log_text(r.out)) {
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.target, "zorvane::rtps::transport::udp::udp_listener");
  }
}

TEST(UdpSenderTest, AddressTextsMustBeIpv4) {
  struct Case {
    const char* bind;
    const char* multicast;
    const char* message;
  };
  // In each row just one of the two addresses is bad, so the message must name the right role; an
  // empty text is refused like a malformed one.
  const Case cases[] = {
      {"0.0.0.0", "::1", "Invalid multicast interface address '::1': invalid IPv4 address syntax"},
      {"2001:db8::1", "127.0.0.1",
       "Invalid bind address '2001:db8::1': invalid IPv4 address syntax"},
      {"127.0.0.1", "", "Invalid multicast interface address '': invalid IPv4 address syntax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto sender = UdpSender::create(c.bind, c.multicast, 1);
    ASSERT_FALSE(sender);
    EXPECT_EQ(sender.error().kind(), IoErrorKind::InvalidInput);
    EXPECT_EQ(sender.error().message(), c.message);
  }
  // An IPv4 text that is no address of this host is refused by the system.
  auto foreign = UdpSender::create("203.0.113.9", "127.0.0.1", 1);
  ASSERT_FALSE(foreign);
  // This address parses correctly, so the kind differs from the InvalidInput above: the failure
  // comes from binding, not from reading the text.
  EXPECT_EQ(foreign.error().kind(), IoErrorKind::AddrNotAvailable);
}

TEST(UdpSenderTest, SocketBufferVariableSizesTheSockets) {
  test_support::ScopedEnvOverrides env;
  env.set("ZORVANE_UDP_SOCKET_BUFFER", "+4194304");
  auto listener = UDPListener::new_unicast(0);
  ASSERT_TRUE(listener);
  // The lambda limits the small setting to the creation of this one socket; `listener` was created
  // before it under the larger value.
  auto small = [] {
    test_support::ScopedEnvOverrides small_env;
    small_env.set("ZORVANE_UDP_SOCKET_BUFFER", "4096");
    return UDPListener::new_unicast(0);
  }();
  ASSERT_TRUE(small);
  // Both optionals are checked first because the comparison dereferences them.
  ASSERT_TRUE(listener->receive_buffer_size() && small->receive_buffer_size());
  // The kernel doubles what it is asked for and caps it; the larger request gives more.
  EXPECT_GT(*listener->receive_buffer_size(), *small->receive_buffer_size());
  // Checks only that a sender can be created with the variable set, not what size its buffer gets.
  EXPECT_TRUE(UdpSender::create("127.0.0.1", "127.0.0.1", 1));
}

}  // namespace
}  // namespace zorvane::rtps::transport::udp
