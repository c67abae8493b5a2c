/*
 * Runs whole ShmTransportPlugin instances on loopback, each pairing a ring in a named
 * shared-memory segment with UDP sockets. The fixture sets the ports through the environment, the
 * test may plant a segment under the name, and then the plugin is created and its listener taken.
 * Sends are checked at that listener, which serves both the ring and the user UDP socket. The
 * cases cover the announced locators, the choice between ring and UDP, running without a ring,
 * replacing a damaged segment and passing on ring errors.
 */
#include "rtps/transport/shm/shm_transport_plugin.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/scoped_env_override.hpp"
#include "rtps/transport/shm/shm_listener.hpp"
#include "transport/udp_test_support.hpp"

namespace zorvane::rtps::transport::shm {
namespace {

using test_support::ScopedEnvOverrides;
using types::Locator;

// Nine bytes that begin like an RTPS message but are shorter than its 20-byte header; the tests
// compare them as plain bytes.
const std::vector<std::uint8_t> kShmMessage = {'R', 'T', 'P', 'S', 2, 5, 1, 0x0f, 42};

// A plugin on loopback with ports and a segment of this test alone.
class ShmPluginTest : public ::testing::Test {
 protected:
  // Must run before the plugin is created, as the ports come from the environment. `meta_base` is
  // asked here and not in a constructor, where the derived class's override could not be reached
  // yet.
  void SetUp() override {
    env_.set("ZORVANE_META_PORT", std::to_string(meta_base()));
    env_.set("ZORVANE_USER_PORT", std::to_string(meta_base() + 1));
  }
  // Runs after the locals of the test body are gone, the plugin among them. A segment planted for
  // another user is not removed by the plugin, so the name is unlinked here; if it is already
  // gone, the failed call does no harm.
  void TearDown() override { ::shm_unlink(("/" + segment_).c_str()); }

  // Each derived class picks its own port and the user port is the next one up, so 27410 brings
  // 27411. The bases lie 10 apart, which keeps the pairs from overlapping.
  virtual std::uint16_t meta_base() const = 0;

  ShmTransportConfig config(std::vector<std::string> addresses = {"127.0.0.1"}) const {
    ShmTransportConfig out{
        .udp = udp_testing::loopback_config(), .ring_capacity = 8192, .segment_name = segment_};
    out.udp.addresses = std::move(addresses);
    return out;
  }
  std::shared_ptr<ShmTransportPlugin> make(const ShmTransportConfig& with) {
    auto plugin = ShmTransportPlugin::create(with);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and the null pointer makes the caller's own ASSERT stop the test. The error is evaluated
    // only when the check fails.
    EXPECT_TRUE(plugin) << plugin.error().to_string();
    return plugin ? *plugin : nullptr;
  }

  // The process id keeps test processes running side by side apart; tests in one process share the
  // name one after another.
  const std::string segment_ = "zorvane_test_plugin_" + std::to_string(::getpid());
  // A member rather than a local of `SetUp`, so that it lives as long as the test.
  ScopedEnvOverrides env_;
};

class ShmPluginLocatorsTest : public ShmPluginTest {
  std::uint16_t meta_base() const override { return 27410; }
};

TEST_F(ShmPluginLocatorsTest, EachAddressGetsASharedMemoryLocatorThenAUdpOne) {
  auto plugin = make(config({"127.0.0.1", "127.0.0.2"}));
  ASSERT_TRUE(plugin);
  const std::uint16_t user = 27411;
  const auto at = [](std::int32_t kind, std::uint8_t last, std::uint16_t port) {
    return Locator::from_ipv4(kind, {127, 0, 0, last}, port);
  };
  // The order is part of the check: for each address the shared-memory locator comes before the
  // UDP one, and both carry the user port.
  EXPECT_EQ(
      plugin->default_unicast_locators(),
      (std::vector{at(types::LOCATOR_KIND_SHM, 1, user), at(types::LOCATOR_KIND_UDPv4, 1, user),
                   at(types::LOCATOR_KIND_SHM, 2, user), at(types::LOCATOR_KIND_UDPv4, 2, user)}));
  // Metatraffic is announced over UDP alone, although the ring is there.
  EXPECT_EQ(plugin->metatraffic_unicast_locators(),
            (std::vector{at(types::LOCATOR_KIND_UDPv4, 1, 27410),
                         at(types::LOCATOR_KIND_UDPv4, 2, 27410)}));
  EXPECT_EQ(plugin->participant_id(), 0u);
  EXPECT_EQ(plugin->send_credit_hint(), std::nullopt);
  // The three locators share one IPv4 address and port, so it is the kind that decides, even for
  // UDPv6.
  EXPECT_TRUE(plugin->supports_locator(at(types::LOCATOR_KIND_SHM, 1, user)));
  EXPECT_TRUE(plugin->supports_locator(at(types::LOCATOR_KIND_UDPv6, 1, user)));
  EXPECT_FALSE(plugin->supports_locator(at(types::LOCATOR_KIND_TCPv4, 1, user)));
}

class ShmPluginSendTest : public ShmPluginTest {
  std::uint16_t meta_base() const override { return 27420; }
};

// A shared-memory locator reaches the ring only as user traffic; the record goes to every
// reader of the ring, the sender's own included, from 127.0.0.1 port 0.
TEST_F(ShmPluginSendTest, UserTrafficToASharedMemoryLocatorGoesIntoTheRing) {
  auto plugin = make(config());
  ASSERT_TRUE(plugin);
  ASSERT_TRUE(plugin->has_ring());
  auto taken = plugin->take_user_unicast_listener();
  ASSERT_TRUE(taken);
  auto* shm = std::get_if<TransportListener::Shm>(&taken->form);
  ASSERT_TRUE(shm && shm->listener && shm->listener->socket());
  // The listener brings the user UDP socket along with the ring, on 27420 + 1.
  EXPECT_EQ(shm->listener->socket()->port(), 27421);
  EXPECT_FALSE(plugin->take_user_unicast_listener()) << "a second take";

  // Port 1 is not the plugin's user port, and the send below still arrives: the port of a
  // shared-memory locator does not select a receiver.
  const Locator shm_locator = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {127, 0, 0, 1}, 1);
  auto refused = plugin->send(kShmMessage, SendDestination::network_locator(shm_locator));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), IoErrorKind::Unsupported);
  EXPECT_EQ(refused.error().message(), "SHM");
  // The refused send must leave no trace in the ring, or the single record expected further down
  // would be the wrong one.
  EXPECT_FALSE(shm->listener->get_message());

  ASSERT_TRUE(plugin->send(kShmMessage, SendDestination::to_locator(shm_locator)));
  auto record = shm->listener->get_message();
  ASSERT_TRUE(record);
  EXPECT_EQ(std::vector<std::uint8_t>(record->bytes.begin(), record->bytes.end()), kShmMessage);
  EXPECT_EQ(record->source, common::SocketAddress(kRingRecordSource));
  EXPECT_FALSE(shm->listener->get_message()) << "one send, one record";

  const Locator tcp = Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, {127, 0, 0, 1}, 1);
  EXPECT_EQ(plugin->send(kShmMessage, SendDestination::to_locator(tcp)).error().message(), "TCP");
  // Addressed to the plugin's own user port, so the datagram comes back on the socket inside the
  // same listener. It travels through the network stack and is waited for, whereas the ring record
  // was there right after the send.
  const Locator udp = udp_testing::loopback_locator(types::LOCATOR_KIND_UDPv4, 27421);
  ASSERT_TRUE(plugin->send(kShmMessage, SendDestination::to_locator(udp)));
  EXPECT_TRUE(udp_testing::wait_message(*shm->listener->socket()));

  plugin->shutdown();
  // Shutting down closes both paths, each with its own error. The shared-memory text is the same
  // as for a plugin that never had a ring.
  auto after = plugin->send(kShmMessage, SendDestination::to_locator(shm_locator));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind(), IoErrorKind::NotConnected);
  EXPECT_EQ(after.error().message(), "SHM not initialized");
  EXPECT_EQ(plugin->send(kShmMessage, SendDestination::to_locator(udp)).error().message(),
            "Socket is closed");
}

class ShmPluginNoSegmentTest : public ShmPluginTest {
  std::uint16_t meta_base() const override { return 27430; }
};

// Another user holds the name: the plugin is the UDP transport alone, and says so in what it
// announces and serves, so that neither peers nor its own writers pick shared memory.
TEST_F(ShmPluginNoSegmentTest, WithAnotherUsersSegmentThePluginIsUdpAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a segment to another user";
  const int fd = ::shm_open(("/" + segment_).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // The object holds zeros and no ring header, just like the damaged segment that gets replaced in
  // a later test. The owner set next makes the difference.
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  ASSERT_EQ(::fchown(fd, 12345, 12345), 0);
  ::close(fd);
  auto plugin = make(config());
  ASSERT_TRUE(plugin);
  // Creation succeeds without a ring, so code that needs shared memory has to ask `has_ring` and
  // cannot rely on having a plugin.
  EXPECT_FALSE(plugin->has_ring());
  const Locator shm_locator = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {127, 0, 0, 1}, 1);
  EXPECT_FALSE(plugin->supports_locator(shm_locator));
  EXPECT_EQ(plugin->default_unicast_locators(),
            std::vector{udp_testing::loopback_locator(types::LOCATOR_KIND_UDPv4, 27431)});
  EXPECT_EQ(plugin->send(kShmMessage, SendDestination::to_locator(shm_locator)).error().message(),
            "SHM not initialized");
  auto taken = plugin->take_user_unicast_listener();
  ASSERT_TRUE(taken);
  auto* shm = std::get_if<TransportListener::Shm>(&taken->form);
  ASSERT_TRUE(shm && shm->listener);
  // The listener keeps its shared-memory form even without a ring. It has no reader, but its UDP
  // socket works, as the send below shows.
  EXPECT_FALSE(shm->listener->has_reader());
  const Locator udp = udp_testing::loopback_locator(types::LOCATOR_KIND_UDPv4, 27431);
  ASSERT_TRUE(plugin->send(kShmMessage, SendDestination::to_locator(udp)));
  EXPECT_TRUE(udp_testing::wait_message(*shm->listener->socket()));
}

class ShmPluginDamagedSegmentTest : public ShmPluginTest {
  std::uint16_t meta_base() const override { return 27450; }
};

// A segment of this user without a ring header (a crash while it was made): replaced, and the
// plugin is the shared-memory transport as usual.
TEST_F(ShmPluginDamagedSegmentTest, ADamagedSegmentIsReplacedAndCarriesRecords) {
  const int fd = ::shm_open(("/" + segment_).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // The plugin's ring needs 8192 bytes plus a 48-byte header, 8240 in all, so it could not fit
  // into this object even if the header were sound.
  ASSERT_EQ(::ftruncate(fd, 4096), 0);  // zeros
  ::close(fd);
  auto plugin = make(config());
  ASSERT_TRUE(plugin);
  ASSERT_TRUE(plugin->has_ring());
  // The first locator is the shared-memory one again, so peers are offered the replaced ring.
  EXPECT_EQ(plugin->default_unicast_locators().front().kind, types::LOCATOR_KIND_SHM);
  auto taken = plugin->take_user_unicast_listener();
  ASSERT_TRUE(taken);
  auto* shm = std::get_if<TransportListener::Shm>(&taken->form);
  ASSERT_TRUE(shm && shm->listener && shm->listener->has_reader());
  const Locator shm_locator = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {127, 0, 0, 1}, 1);
  ASSERT_TRUE(plugin->send(kShmMessage, SendDestination::to_locator(shm_locator)));
  auto record = shm->listener->get_message();
  ASSERT_TRUE(record);
  EXPECT_EQ(std::vector<std::uint8_t>(record->bytes.begin(), record->bytes.end()), kShmMessage);
}

class ShmPluginRingErrorTest : public ShmPluginTest {
  std::uint16_t meta_base() const override { return 27440; }
};

// The ring's errors reach the sender as `Other` with their text.
TEST_F(ShmPluginRingErrorTest, AMessageTooLargeForTheRingFailsTheSend) {
  auto plugin = make(config());
  ASSERT_TRUE(plugin);
  const Locator shm_locator = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {127, 0, 0, 1}, 1);
  // 65537 is one byte above the largest payload, and also far above half of the 8192-byte ring.
  // The send fails outright instead of turning to UDP.
  auto sent =
      plugin->send(std::vector<std::uint8_t>(65537), SendDestination::to_locator(shm_locator));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind(), IoErrorKind::Other);
  EXPECT_EQ(sent.error().message(), "Message too large for ring buffer");
}

}  // namespace
}  // namespace zorvane::rtps::transport::shm
