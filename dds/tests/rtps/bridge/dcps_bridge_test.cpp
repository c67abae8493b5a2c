/*
 * Tests how a bridge picks its transport and multicast TTL, and what creating it and shutting it
 * down do to process-wide state. The two choice functions run directly on property lists, with the
 * environment as fallback. The bridge tests share a fixture holding environment overrides and a
 * fake logic factory; ports are set before create, and the outcome is read back through the
 * participant and the process-wide lookups.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/env.hpp"
#include "common/scoped_env_override.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/dcps_bridge/live_participants.hpp"
#include "rtps/dcps_bridge/transport_choice.hpp"
#include "rtps/participant/participant_test_util.hpp"
#include "rtps/task/sending_handler.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using infrastructure::PropertyQosPolicy;
using infrastructure::qos::DomainParticipantQos;

// Entry order carries over to the policy, so a test can put a valid value behind an invalid one.
// An empty list leaves the decision to the environment.
PropertyQosPolicy properties(std::initializer_list<std::pair<const char*, const char*>> entries) {
  PropertyQosPolicy policy;
  // Appended as given, repeats included: the walk looks at the first of a name.
  for (const auto& [name, value] : entries) policy.value.push_back({name, value, false});
  return policy;
}

TEST(TransportChoice, FirstTransportPropertyDecidesElseTheEnvironment) {
  using common::TransportKind;
  EXPECT_EQ(choose_transport(properties({{"zorvane.transport", "TCP"}})), TransportKind::Tcp);
  EXPECT_EQ(choose_transport(properties({{"zorvane.transport", "tCp"}})), TransportKind::Tcp);
  EXPECT_EQ(choose_transport(properties({{"other", "tcp"}, {"zorvane.transport", "shm"}})),
            TransportKind::Shm);
  // An invalid first value ends the walk: the second property is not considered. The
  // environment's value (read once per process, tested with the environment readers) decides.
  EXPECT_EQ(
      choose_transport(properties({{"zorvane.transport", "quic"}, {"zorvane.transport", "tcp"}})),
      common::env_transport());
  EXPECT_EQ(choose_transport(properties({})), common::env_transport());
}

// A valid property wins, then a valid ZORVANE_MULTICAST_TTL, then 1. A property of 256 with 9 in
// the environment gives 9; with x there it gives 1.
TEST(TransportChoice, MulticastTtlFromPropertyThenEnvironment) {
  EXPECT_EQ(multicast_ttl_from_qos(properties({{"zorvane.transport.UDPv4.multicast_ttl", "+7"}})),
            7);
  // Zero is a valid TTL and does not mean unset, so it must not fall through to the environment.
  EXPECT_EQ(multicast_ttl_from_qos(properties({{"zorvane.transport.UDPv4.multicast_ttl", "0"}})),
            0);
  // Values out of range on either side or not wholly numeric are refused outright: 7x does not
  // count as 7.
  for (const char* bad : {"256", "-1", "7x", "", "+"}) {
    const auto policy = properties({{"zorvane.transport.UDPv4.multicast_ttl", bad}});
    {
      // The inner block ends this override's life before the next one for the same variable is
      // made.
      zorvane::test_support::ScopedEnvOverrides env;
      env.set("ZORVANE_MULTICAST_TTL", "9");
      EXPECT_EQ(multicast_ttl_from_qos(policy), 9) << bad;
    }
    zorvane::test_support::ScopedEnvOverrides env;
    env.set("ZORVANE_MULTICAST_TTL", "x");
    EXPECT_EQ(multicast_ttl_from_qos(policy), 1) << bad;
  }
}

// Locals of a test body are destroyed before the fixture's members, so a bridge made in a test
// goes away while env and logics still exist.
class DcpsBridgeTest : public ::testing::Test {
 protected:
  // Ports of the test's own, away from other tests (which may run at the same time) and from
  // real participants.
  void use_ports(std::uint16_t base) {
    // The base is for metatraffic, base + 1 for user traffic. Each participant adds twice its id
    // to both, so from 27300 id 1 gets 27302 and 27303, and the two kinds never meet.
    env.set("ZORVANE_META_PORT", std::to_string(base));
    env.set("ZORVANE_USER_PORT", std::to_string(base + 1));
  }
  zorvane::test_support::ScopedEnvOverrides env;
  entities::participant::test_support::FakeLogicFactory logics;
};

TEST_F(DcpsBridgeTest, TwoBridgesGetTheirOwnIdsPortsAndPrefixes) {
  use_ports(27300);
  DomainParticipantQos qos;
  auto first = DcpsBridge::create(0, qos, logics);
  ASSERT_TRUE(first) << first.error().to_string();
  // Made in the same domain while the first bridge is alive, so it has to move on to a higher
  // participant id.
  auto second = DcpsBridge::create(0, qos, logics);
  ASSERT_TRUE(second) << second.error().to_string();
  const auto& a = (*first)->rtps_participant();
  const auto& b = (*second)->rtps_participant();
  EXPECT_LT(a->participant_id(), b->participant_id());
  EXPECT_NE(a->guid_prefix(), b->guid_prefix());
  EXPECT_EQ((*first)->guid_prefix(), a->guid_prefix());
  EXPECT_EQ(a->participant_data().metatraffic_unicast_locator_list.front().port,
            27300u + 2 * a->participant_id());
  EXPECT_EQ(b->participant_data().default_unicast_locator_list.front().port,
            27301u + 2 * b->participant_id());
  EXPECT_TRUE(LiveParticipants::contains(a->guid()));
  EXPECT_NE(task::SendingHandler::lookup(a->guid()), nullptr);
  EXPECT_NE(a->spdp_logic(), nullptr);
}

TEST_F(DcpsBridgeTest, ShutdownLeavesNoEntryNoThreadAndNoSocket) {
  use_ports(27340);
  auto bridge = DcpsBridge::create(0, DomainParticipantQos{}, logics);
  ASSERT_TRUE(bridge) << bridge.error().to_string();
  // Both handles are kept past shutdown: the participant supplies the keys for the lookups, and
  // the transport is sent through directly once the bridge has let go of it.
  const auto participant = (*bridge)->rtps_participant();
  const auto transport = (*bridge)->network().transport();
  // The sending task thread enters itself once it runs.
  for (int i = 0;
       i < 500 && utils::threads::ThreadRegistry::threads(participant->guid_prefix()).empty();
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Unless a thread was seen here, an empty registry after shutdown would prove nothing. The wait
  // gives up after 500 rounds of 2 ms, about a second.
  ASSERT_FALSE(utils::threads::ThreadRegistry::threads(participant->guid_prefix()).empty());

  // The checks below do not wait, so the threads must have left the registry by the time shutdown
  // returns.
  ASSERT_TRUE((*bridge)->shutdown());
  EXPECT_TRUE(participant->stop_requested());
  EXPECT_FALSE(LiveParticipants::contains(participant->guid()));
  EXPECT_EQ(task::SendingHandler::lookup(participant->guid()), nullptr);
  EXPECT_EQ(utils::timer::TimerHandler::find(participant->guid_prefix()), nullptr);
  EXPECT_TRUE(utils::threads::ThreadRegistry::threads(participant->guid_prefix()).empty());
  EXPECT_FALSE((*bridge)->network().has_transport());
  const auto sent =
      transport->send(std::vector<std::uint8_t>{1},
                      transport::SendDestination::to_locator(types::Locator::from_ipv4(
                          types::LOCATOR_KIND_UDPv4, {127, 0, 0, 1}, 27399)));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "Socket is closed");
  EXPECT_TRUE((*bridge)->shutdown());  // a second one does nothing
}

TEST_F(DcpsBridgeTest, TransportThatCannotBeBuiltFailsCreation) {
  // A TCP port someone else listens on.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  // All zero apart from the family, so bind asks for port 0 and the system picks a free port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  DomainParticipantQos qos;
  qos.property.add_property("zorvane.transport", "tcp", false);
  qos.property.add_property("zorvane.transport.TCPv4.bind_port",
                            std::to_string(ntohs(address.sin_port)), false);
  // The holder must stay open until create returns; closed earlier, it would free the port and the
  // transport could be built.
  auto bridge = DcpsBridge::create(3, qos, logics);
  ::close(holder);
  ASSERT_FALSE(bridge);
  EXPECT_EQ(bridge.error().code(), RtpsErrorCode::Io);
  const std::string& message = bridge.error().message();
  // Only the two ends of the message are fixed; the text between them is left open.
  EXPECT_TRUE(message.starts_with("Failed to create transport plugin (domain=3): ")) << message;
  EXPECT_TRUE(message.ends_with(
      ". When multiple participants share one process, give each a unique TCP listen port via "
      "the zorvane.transport.TCPv4.bind_port property."))
      << message;
  EXPECT_EQ(logics.spdp, nullptr);  // nothing of the participant was made
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
