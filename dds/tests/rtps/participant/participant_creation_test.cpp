/*
 * Checks a participant from creation through wiring: the identity and data that create() fills in,
 * how entity ids are drawn, which slots init_logics fills, where initial peers come from and how
 * the discovery callback is swapped. Plain tests work on a participant straight from create(),
 * which has no transport and no logics yet. Fixture tests get one that is already wired to the
 * fakes. The cases that depend on the environment run in child processes.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "common/child_process.hpp"
#include "common/ip_address.hpp"
#include "common/log.hpp"
#include "participant_test_util.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/participant/group_info.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"

namespace zorvane::rtps::entities::participant::test_support {
namespace {

// Only byte 15 of the address is set, which is the last octet of an IPv4 address in an RTPS
// locator; the other bytes keep their defaults. Kind 1 is UDPv4 in RTPS.
types::Locator udp_locator(std::uint32_t port, std::uint8_t last) {
  types::Locator locator;
  locator.kind = 1;
  locator.port = port;
  locator.address[15] = last;
  return locator;
}

// The participant made at the end has the same domain and participant ids as the first, so a
// prefix derived from those two numbers alone would fail the last check.
TEST(RtpsParticipantCreation, IdentityOwnDataAndBuiltinEndpoints) {
  const auto meta = udp_locator(7410, 1);
  const auto user = udp_locator(7411, 1);
  // `meta` is given in both lists, and `user` comes first in the second one. The checks below thus
  // show that the lists are kept apart, in order and without dropping the shared locator.
  auto participant = RtpsParticipant::create(3, 2, {"10.0.0.1"}, {meta}, {user, meta});
  const auto& guid = participant->guid();
  // This entity id is the same for every RTPS participant; only the guid prefix tells participants
  // apart.
  EXPECT_EQ(guid.entity_id, (types::EntityId{{0, 0, 1}, {0xc1}}));
  EXPECT_EQ(participant->domain_id(), 3u);
  EXPECT_EQ(participant->participant_id(), 2u);
  EXPECT_EQ(participant->interface_addresses(), std::vector<std::string>{"10.0.0.1"});

  const auto& data = participant->participant_data();
  EXPECT_EQ(data.available_builtin_endpoints, 0x3000FC3Fu);
  EXPECT_EQ(data.guid, guid);
  EXPECT_EQ(data.guid_prefix, guid.prefix);
  EXPECT_EQ(data.domain_id, 3u);
  EXPECT_EQ(data.metatraffic_unicast_locator_list, std::vector<types::Locator>{meta});
  EXPECT_EQ(data.default_unicast_locator_list, (std::vector<types::Locator>{user, meta}));

  // All fourteen builtin endpoints live under the participant's prefix.
  const auto& builtins = participant->builtin_endpoints();
  EXPECT_EQ(builtins.spdp_writer()->guid().prefix, guid.prefix);
  EXPECT_EQ(builtins.spdp_reader()->guid().prefix, guid.prefix);
  for (const auto& pair : builtins.pairs()) {
    EXPECT_EQ(pair.writer->guid().prefix, guid.prefix);
    EXPECT_EQ(pair.reader->guid().prefix, guid.prefix);
  }
  // Nothing is stored or known yet, and the stores hold no builtin endpoint.
  EXPECT_TRUE(participant->local_endpoints().readers().empty());
  EXPECT_TRUE(participant->local_endpoints().writers().empty());
  EXPECT_EQ(participant->remote_participants().size(), 0u);
  EXPECT_FALSE(participant->stop_requested());
  EXPECT_EQ(participant->wire_buffer_pool().size(), 0u);
  EXPECT_EQ(participant->transport(), nullptr);
  EXPECT_EQ(participant->wlp_logic(), nullptr);

  // Each participant draws its own prefix.
  EXPECT_NE(RtpsParticipant::create(3, 2, {}, {}, {})->guid_prefix(), guid.prefix);
}

TEST(RtpsParticipantCreation, BuiltinPairLookupUsesTheOwnEndpointSet) {
  auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
  const auto& builtins = participant->builtin_endpoints();
  auto publications = participant->builtin_endpoint_pair({{0, 0, 3}, {0xc2}});
  ASSERT_TRUE(publications.has_value());
  EXPECT_EQ(publications->writer,
            builtins.pair(builtin::BuiltinEndpoints::kSedpPublications).writer);
  EXPECT_TRUE(participant->builtin_endpoint_pair({{0, 3, 1}, {0xc3}}).has_value());
  // This is the SPDP writer's id. SPDP has its own accessors and is not among the pairs, so the
  // lookup finds nothing.
  EXPECT_FALSE(participant->builtin_endpoint_pair({{0, 1, 0}, {0xc2}}).has_value());
  // The reader id of the same publications pair that was found above: the lookup goes by the
  // writer's id only.
  EXPECT_FALSE(participant->builtin_endpoint_pair({{0, 0, 3}, {0xc7}}).has_value());
}

// Three draws of different kinds give the keys 1, 2 and 3, so the kind byte comes from the
// argument alone and does not select a counter. new_entity_guid draws from the same counter and
// adds the participant's prefix.
TEST(RtpsParticipantEntityIds, OneCounterForEveryKindFromOne) {
  auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
  EXPECT_EQ(participant->next_entity_id(kWriterWithKeyKind), (types::EntityId{{0, 0, 1}, {0x02}}));
  EXPECT_EQ(participant->next_entity_id(kReaderWithKeyKind), (types::EntityId{{0, 0, 2}, {0x07}}));
  const auto guid = participant->new_entity_guid(kReaderNoKeyKind);
  EXPECT_EQ(guid.prefix, participant->guid_prefix());
  EXPECT_EQ(guid.entity_id, (types::EntityId{{0, 0, 3}, {0x04}}));
}

TEST(RtpsParticipantEntityIds, KeyCarriesBigEndianAndWraps) {
  auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
  // Draws the keys 1 to 0xfe, so the next one is 0xff and the one after it has to carry into the
  // middle byte: 0x000100 is {0, 1, 0}.
  for (int i = 1; i < 0xff; ++i) participant->next_entity_id(kWriterNoKeyKind);
  EXPECT_EQ(participant->next_entity_id(kWriterNoKeyKind).entity_key,
            (types::EntityKey{0, 0, 0xff}));
  EXPECT_EQ(participant->next_entity_id(kWriterNoKeyKind).entity_key, (types::EntityKey{0, 1, 0}));
  // Goes on from 0x101 to 0xfffffe, nearly 16.8 million draws, to reach the last 24-bit key.
  for (int i = 0x101; i < 0xffffff; ++i) participant->next_entity_id(kWriterNoKeyKind);
  EXPECT_EQ(participant->next_entity_id(kWriterNoKeyKind).entity_key,
            (types::EntityKey{0xff, 0xff, 0xff}));
  // After 0xffffff the key wraps to 0, a value the counter did not start with, and then gives out
  // 1 a second time. Uniqueness therefore holds only until the wrap.
  EXPECT_EQ(participant->next_entity_id(kWriterNoKeyKind).entity_key, (types::EntityKey{0, 0, 0}));
  EXPECT_EQ(participant->next_entity_id(kWriterNoKeyKind).entity_key, (types::EntityKey{0, 0, 1}));
}

TEST_F(ParticipantTest, WiringFillsEverySlotOnce) {
  auto [spdp, sedp, user] = participant->logics();
  EXPECT_EQ(spdp, factory.spdp);
  EXPECT_EQ(sedp, factory.sedp);
  EXPECT_EQ(user, factory.user);
  EXPECT_EQ(participant->wlp_logic(), factory.wlp);
  EXPECT_EQ(participant->transport(), transport);

  // A second wiring changes nothing: each slot keeps its first value.
  const auto first_sedp = factory.sedp;
  // The factory overwrites its members whenever it is asked for a logic, so the first SEDP logic
  // was saved above. Comparing with factory.sedp after this call could compare with an object the
  // participant never took.
  participant->init_logics(std::make_shared<FakeTransport>(), infrastructure::PropertyQosPolicy{},
                           factory);
  EXPECT_EQ(std::get<1>(participant->logics()), first_sedp);
  EXPECT_EQ(participant->transport(), transport);
}

// What the participant lends its writers: its own timer service, the logics it was wired with
// and the sending task handed to it, which it does not keep alive; the writers' link to it all
// goes with the participant.
TEST_F(ParticipantTest, ServicesAreTheParticipantsOwnAndHeldWeakly) {
  const auto services = participant->services();
  EXPECT_NE(services->timer_service(), nullptr);
  // The timer service is registered under the participant's prefix, and both ways of reaching it
  // must give the same object.
  EXPECT_EQ(services->timer_service(),
            utils::timer::TimerHandler::find(participant->guid_prefix()));
  EXPECT_EQ(services->wlp_logic(), factory.wlp);
  EXPECT_EQ(services->user_logic(), factory.user);

  EXPECT_EQ(services->sending_handler(), nullptr);
  auto handler = std::make_shared<writer::test::RecordingCommandQueue>();
  participant->set_sending_handler(handler);
  EXPECT_EQ(services->sending_handler(), handler);
  // Drops the only strong reference, so the participant now has to answer null and not a dangling
  // handler.
  handler.reset();
  EXPECT_EQ(services->sending_handler(), nullptr);

  // A second participant is used because the fixture still needs its own in TearDown.
  auto other = RtpsParticipant::create(0, 1, {}, {}, {});
  const std::weak_ptr<writer::WriterHistoryOwner> link = other->services();
  // No fixture cleans up for this participant, so its timer service is stopped and dropped by
  // hand. That has to happen before the reset below, since the prefix is read from the
  // participant.
  utils::timer::TimerHandler::find(other->guid_prefix())->stop();
  utils::timer::TimerHandler::erase(other->guid_prefix());
  other.reset();
  EXPECT_TRUE(link.expired());
}

TEST_F(ParticipantTest, ReliableBuiltinHistoriesReachTheUserLogic) {
  const auto& builtins = participant->builtin_endpoints();
  for (const auto& pair : builtins.pairs()) {
    auto change = std::make_shared<const history::CacheChange>(
        pair.writer->new_change(history::ChangeKind::Alive, std::vector<std::uint8_t>{1, 2, 3, 4},
                                types::InstanceHandle{}, std::nullopt));
    // The guard ends with each pass of the loop, so only one writer's cache is locked at a time.
    auto cache = pair.writer->writer_cache()->lock();
    ASSERT_TRUE(cache->add_change_builtin(change, *pair.writer).has_value());
  }
  // Built in the order of pairs(), so the comparison demands exactly one send per writer, in the
  // order the changes were added.
  std::vector<types::Guid> expected;
  for (const auto& pair : builtins.pairs()) expected.push_back(pair.writer->guid());
  std::lock_guard lock(factory.user->mutex);
  EXPECT_EQ(factory.user->sent_by, expected);
}

TEST(RtpsParticipantDeathTest, LogicsOfAnUnwiredParticipantAreFatal) {
  auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
  // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
  // so the abort does not end the test run.
  EXPECT_DEATH(participant->logics(), "spdp_logic not set");
}

// Initial peers: the property wins over the environment, even when it is empty.
TEST(RtpsParticipantWiring, InitialPeersFromPropertyOrEnvironment) {
  // The optionals keep "not set" apart from "set but empty". Only a property that is not set lets
  // the environment count.
  struct Case {
    const char* name;
    std::optional<std::string> property;
    std::optional<std::string> env;
    std::size_t expected;
  };
  // The first case splits into four items: two addresses, one text that does not parse and an
  // empty piece after the last comma. The bad ones are dropped, which leaves 2. Adding the peer
  // from the environment would give 3, and using only that one would give 1.
  const Case cases[] = {
      {"property list", "127.0.0.1:7400, not-an-address ,[::1]:7410,", "127.0.0.1:1", 2},
      {"empty property", "", "127.0.0.1:7400", 0},
      {"blank property", "  ", "127.0.0.1:7400", 0},
      {"environment", std::nullopt, "127.0.0.1:7400,127.0.0.2:7400", 2},
      {"neither", std::nullopt, std::nullopt, 0},
  };
  zorvane::test_support::TempDir dir;
  for (const Case& c : cases) {
    // Environment variables belong to the whole process, so each case sets its own in a child and
    // leaves the test process and the other cases alone.
    auto result =
        zorvane::test_support::run_in_child({{"ZORVANE_INITIAL_PEERS", c.env}}, dir.path(), [&] {
          auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
          infrastructure::PropertyQosPolicy properties;
          if (c.property) properties.add_property(kInitialPeersProperty, *c.property, false);
          FakeLogicFactory factory;
          // A null transport is enough, since the fake logics only store it or ignore it.
          participant->init_logics(nullptr, properties, factory);
          std::string report = std::to_string(factory.peers.size());
          // The count comes from the list handed to the factory. If the participant's own list
          // differs in length, the added word makes the comparison in the parent fail.
          if (participant->initial_peers().size() != factory.peers.size()) report += " mismatch";
          return report;
        });
    EXPECT_EQ(result.report, std::to_string(c.expected)) << c.name;
  }
}

TEST(RtpsParticipantWiring, PeerItemsAreTrimmedAndParsed) {
  // Spaces and a tab around the items must be trimmed. The order of the text is kept, so the IPv4
  // address comes first.
  auto peers = zorvane::common::parse_socket_address_list(" 127.0.0.1:7400 ,\t[::1]:7410");
  ASSERT_EQ(peers.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<common::SocketAddressV4>(peers[0]));
  EXPECT_TRUE(std::holds_alternative<common::SocketAddressV6>(peers[1]));
  EXPECT_TRUE(zorvane::common::parse_socket_address_list("").empty());
}

TEST(RtpsParticipantCreation, DiscoveryCallbackIsReplacedWhole) {
  auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
  participant->invoke_discovery_callback(WriterRemoved{});  // an empty slot does nothing
  std::vector<std::string> calls;
  auto recorder = [&](const char* name) {
    // Notes which callback ran and which alternative of the event variant it got: "first:3" means
    // the first callback saw ReaderRemoved.
    return std::make_shared<const EndpointDiscoveryCallback>(
        [&calls, name](const DiscoveredEndpointEvent& event) {
          calls.push_back(std::string(name) + ":" + std::to_string(event.index()));
        });
  };
  participant->set_endpoint_discovery_callback(recorder("first"));
  participant->invoke_discovery_callback(ReaderRemoved{});
  participant->set_endpoint_discovery_callback(recorder("second"));
  participant->invoke_discovery_callback(WriterDiscovered{});
  participant->set_endpoint_discovery_callback(nullptr);
  participant->invoke_discovery_callback(ReaderDiscovered{});
  // Two entries for three events after the first callback was set: each event reached only the
  // callback in the slot at that time, and the one sent after the slot was cleared reached none.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:3", "second:0"}));
}

TEST(GroupInfo, DebugFormNamesBothFields) {
  // The bytes appear as decimal numbers, so 255 is not printed as hex or as a character.
  EXPECT_EQ(debug_string(GroupInfo{7, {1, 255}}),
            "GroupInfo { group_entity_id: 7, group_data: [1, 255] }");
  EXPECT_EQ(debug_string(GroupInfo{}), "GroupInfo { group_entity_id: 0, group_data: [] }");
}

}  // namespace
}  // namespace zorvane::rtps::entities::participant::test_support
