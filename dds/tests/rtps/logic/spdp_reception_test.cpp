/*
 * Checks what a participant does with the announcements and farewells of remotes: whether it
 * stores a record, pairs builtin endpoints, adds an SPDP reader proxy and keeps a lease, and which
 * commands it queues in answer. A test feeds in data for remote n, known as `peer_prefix(n)`, then
 * reads the outcome from the participant, from `spdp->tracker()` and from the recording queue.
 * Removal by lease happens some time after the call, so those tests poll with `eventually`.
 * Process-wide settings are overridden for a scope only, and the one that is read once per process
 * is tested in a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "common/child_process.hpp"
#include "common/scoped_env_override.hpp"
#include "rtps/builtin/data/local_addresses.hpp"
#include "rtps/logic/logic_test_util.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using builtin::BuiltinEndpoints;
using infrastructure::Duration;

// One builtin pairing as a test sees it: the local endpoint and the remote id it serves.
struct Pairing {
  // Names the remote side, for failure messages.
  const char* name;
  BuiltinEndpoints::Pair pair;
  // True when the remote end is the reader, so that the match is held by the local writer of the
  // pair.
  bool remote_reader;
  types::EntityId remote_id;
  // Marks the pairings that must exist even for a remote that announces its SEDP endpoints but not
  // the other builtin ones.
  bool sedp;
};

// Five endpoint pairs, each listed in both directions. The order counts: the farewell test picks
// the publications detector by its index, 2.
const std::vector<Pairing>& all_pairings() {
  static const std::vector<Pairing> pairings{
      {"participant-message reader", BuiltinEndpoints::kParticipantMessages, true,
       builtin::kParticipantMessageReaderId, false},
      {"participant-message writer", BuiltinEndpoints::kParticipantMessages, false,
       builtin::kParticipantMessageWriterId, false},
      {"publications detector", BuiltinEndpoints::kSedpPublications, true,
       builtin::kSedpPublicationsReaderId, true},
      {"publications announcer", BuiltinEndpoints::kSedpPublications, false,
       builtin::kSedpPublicationsWriterId, true},
      {"subscriptions detector", BuiltinEndpoints::kSedpSubscriptions, true,
       builtin::kSedpSubscriptionsReaderId, true},
      {"subscriptions announcer", BuiltinEndpoints::kSedpSubscriptions, false,
       builtin::kSedpSubscriptionsWriterId, true},
      {"type-lookup request reader", BuiltinEndpoints::kTypeLookupRequests, true,
       builtin::kTypeLookupRequestReaderId, false},
      {"type-lookup request writer", BuiltinEndpoints::kTypeLookupRequests, false,
       builtin::kTypeLookupRequestWriterId, false},
      {"type-lookup reply reader", BuiltinEndpoints::kTypeLookupReplies, true,
       builtin::kTypeLookupReplyReaderId, false},
      {"type-lookup reply writer", BuiltinEndpoints::kTypeLookupReplies, false,
       builtin::kTypeLookupReplyWriterId, false},
  };
  return pairings;
}

// Asks the local end opposite the remote one. For "publications detector" the remote is a reader,
// so the local publications writer is asked whether it matched that reader's GUID, which is made
// of the remote's prefix and the entity id in the table.
bool paired(const RtpsParticipant& participant, const Pairing& p, const types::GuidPrefix& remote) {
  const auto& pair = participant.builtin_endpoints().pair(p.pair);
  const types::Guid guid{remote, p.remote_id};
  return p.remote_reader ? pair.writer->has_matched_reader(guid)
                         : pair.reader->has_matched_writer(guid);
}

// Takes in the proxies of all remotes, so an empty result means that no remote has one.
std::vector<types::Locator> spdp_proxy_locators(const RtpsParticipant& participant) {
  std::vector<types::Locator> out;
  for (const auto& proxy : participant.builtin_endpoints().spdp_writer()->reader_proxies()) {
    out.push_back(proxy.locator);
  }
  return out;
}

// Puts the given addresses in the process-wide local address set for the test's length.
class LocalAddressesForTest {
 public:
  // The snapshot is taken in the initializer list, before the body replaces the set; the other way
  // round, the test's own addresses would be restored.
  explicit LocalAddressesForTest(std::vector<builtin::data::LocalAddress> addresses)
      : saved_(builtin::data::local_addresses().snapshot()) {
    builtin::data::local_addresses().replace(std::move(addresses));
  }
  // Runs on a failed ASSERT too, since that returns from the test body, so later tests of the
  // process find the former set.
  ~LocalAddressesForTest() { builtin::data::local_addresses().replace(saved_); }

 private:
  std::vector<builtin::data::LocalAddress> saved_;
};

using SpdpReceptionTest = WiredParticipantTest<>;

TEST_F(SpdpReceptionTest, AnnouncementsThatDoNotSpeakForTheirSenderAreIgnored) {
  struct Case {
    const char* what;
    types::EntityId entity_id;
    types::GuidPrefix sender;
  };
  // Each case breaks one condition alone: the first has the right sender but a foreign entity id,
  // the second the right entity id but a sender, 9, that is not the participant described, 1.
  const Case cases[] = {
      {"not the participant entity", {{0x00, 0x00, 0x02}, {0xc1}}, peer_prefix(1)},
      {"another participant's prefix", builtin::data::kParticipantEntityId, peer_prefix(9)},
  };
  for (const Case& c : cases) {
    auto data = peer_announcement(1);
    data.guid.entity_id = c.entity_id;
    // Ignoring an announcement is not an error, so the call still succeeds. It is made directly
    // because the sender has to differ from the prefix in the data.
    EXPECT_TRUE(handle_discovered_participant_data(*spdp, data, c.sender, std::nullopt)) << c.what;
    EXPECT_FALSE(known(peer_prefix(1))) << c.what;
    EXPECT_FALSE(spdp->tracker().lease(peer_prefix(1))) << c.what;
    EXPECT_TRUE(queue->seen().empty()) << c.what;
  }
}

TEST_F(SpdpReceptionTest, AnotherDomainOnlyRenewsTheLease) {
  // The second argument is the domain, here 5. The lease is kept, but nothing else may follow from
  // the announcement: no record, command, proxy or pairing.
  ASSERT_TRUE(receive(peer_announcement(1, 5)));
  EXPECT_EQ(spdp->tracker().lease(peer_prefix(1)), (Duration{100, 0}));
  EXPECT_FALSE(known(peer_prefix(1)));
  EXPECT_TRUE(queue->seen().empty());
  EXPECT_TRUE(spdp_proxy_locators(*participant).empty());
  for (const Pairing& p : all_pairings()) EXPECT_FALSE(paired(*participant, p, peer_prefix(1)));
}

TEST_F(SpdpReceptionTest, NewParticipantIsAnsweredWithResendsThenTheLivelinessHeartbeat) {
  ASSERT_TRUE(receive(peer_announcement(1)));
  // These kinds are, in order, the four payloads unpacked below. The check has to stop the test on
  // failure, since the code after it indexes up to `commands[3]`.
  ASSERT_EQ(queue->kinds(), (std::vector<std::uint8_t>{3, 4, 5, 1}));
  const auto commands = queue->seen();

  const auto& spdp_resend = std::get<ports::SpdpResend>(commands[0].payload);
  ASSERT_NE(spdp_resend.message, nullptr);
  EXPECT_FALSE(spdp_resend.message->empty());
  ASSERT_NE(spdp_resend.participant_data, nullptr);
  EXPECT_EQ(spdp_resend.participant_data->guid.prefix, peer_prefix(1));
  EXPECT_FALSE(spdp_resend.posted_at);
  EXPECT_EQ(spdp_resend.period, (ports::Duration{2, 0}));

  EXPECT_EQ(std::get<ports::SedpPublicationsResend>(commands[1].payload),
            (ports::SedpPublicationsResend{peer_prefix(1), std::nullopt, {2, 0}}));
  EXPECT_EQ(std::get<ports::SedpSubscriptionsResend>(commands[2].payload),
            (ports::SedpSubscriptionsResend{peer_prefix(1), std::nullopt, {2, 0}}));
  EXPECT_EQ(std::get<ports::WlpHeartbeat>(commands[3].payload),
            (ports::WlpHeartbeat{peer_prefix(1)}));
  EXPECT_TRUE(known(peer_prefix(1)));
}

TEST_F(SpdpReceptionTest, BuiltinEndpointsArePairedAsTheRemoteSetAnnounces) {
  struct Case {
    const char* what;
    std::uint32_t bits;
    bool all;           // every pairing, else the SEDP ones alone
    bool spdp_unicast;  // an SPDP reader proxy
  };
  // 0x3c is 0x3f without its two lowest bits. Losing them costs the remote its SPDP reader proxy,
  // while the four SEDP pairings stay.
  const Case cases[] = {
      {"every endpoint", builtin::data::kLocalBuiltinEndpoints, true, true},
      {"participant and SEDP endpoints alone", 0x3f, false, true},
      {"no participant detector", 0x3c, false, false},
  };
  std::uint8_t n = 1;
  for (const Case& c : cases) {
    // Each case uses a remote of its own, so that pairings left by an earlier case cannot satisfy
    // a later one.
    const auto prefix = peer_prefix(n);
    ASSERT_TRUE(receive(peer_announcement(n, 0, c.bits))) << c.what;
    for (const Pairing& p : all_pairings()) {
      // Checks absence as well as presence: with 0x3f, four of the ten pairings must exist and the
      // other six must not.
      EXPECT_EQ(paired(*participant, p, prefix), c.all || p.sedp) << c.what << ": " << p.name;
    }
    const auto proxies = participant->builtin_endpoints().spdp_writer()->reader_proxies();
    // The writer still holds proxies of the remotes from earlier cases, so only those with this
    // prefix are counted.
    const auto of_remote = std::ranges::count_if(
        proxies, [&](const auto& proxy) { return proxy.remote_reader_guid.prefix == prefix; });
    EXPECT_EQ(of_remote, c.spdp_unicast ? 1 : 0) << c.what;
    ++n;
  }
}

TEST_F(SpdpReceptionTest, SharedMemoryLocatorsGetNoSpdpReaderProxy) {
  auto data = peer_announcement(1);
  const types::Locator shm{types::LOCATOR_KIND_SHM, 0, {}};
  // The shared memory locator comes first, so the UDP proxy shows that it is skipped and does not
  // end the search.
  data.metatraffic_unicast_locator_list = {shm, udp4(10, 1, 0, 1, 7410)};
  ASSERT_TRUE(receive(data));
  EXPECT_EQ(spdp_proxy_locators(*participant),
            (std::vector<types::Locator>{udp4(10, 1, 0, 1, 7410)}));
}

TEST_F(SpdpReceptionTest, KnownParticipantKeepsItsRecordUntilItsDataChanges) {
  ASSERT_TRUE(receive(peer_announcement(1)));
  const auto first = participant->remote_participant_proxy_data(peer_prefix(1));
  ASSERT_TRUE(receive(peer_announcement(1)));
  EXPECT_EQ(participant->remote_participant_proxy_data(peer_prefix(1)), first);

  // New locators and a short lease: the record is replaced, nothing is answered again, and the
  // lease now runs with the new duration, so the remote goes when it stops announcing.
  auto changed = peer_announcement(1);
  changed.metatraffic_unicast_locator_list = {udp4(10, 1, 0, 99, 7420)};
  changed.lease_duration = Duration{0, 300'000'000};
  ASSERT_TRUE(receive(changed));
  // The record equals the new announcement as a whole: the old locator is replaced, not kept
  // beside the new one.
  EXPECT_EQ(participant->remote_participant_proxy_data(peer_prefix(1)), changed);
  // The four commands are those that answered the first announcement; neither the repeat nor the
  // change added one.
  EXPECT_EQ(queue->size(), 4u);
  EXPECT_EQ(spdp->tracker().lease(peer_prefix(1)), changed.lease_duration);
  EXPECT_TRUE(eventually([&] { return !known(peer_prefix(1)); }));
}

TEST_F(SpdpReceptionTest, ExpiredLeaseRemovesTheRemoteAndWhatIsKeptForIt) {
  auto stored = peer_announcement(1);
  stored.lease_duration = Duration{0, 200'000'000};
  auto other_domain = peer_announcement(2, 7);
  other_domain.lease_duration = Duration{0, 200'000'000};
  // The source address is passed so that a same-host answer is stored for this remote, which gives
  // the check on `same_host` below something to see removed.
  ASSERT_TRUE(receive(stored, common::SocketAddressV4{{10, 1, 0, 1}, 7400}));
  ASSERT_TRUE(receive(other_domain));
  ASSERT_TRUE(known(peer_prefix(1)));
  // Two leases but one record: the remote of the other domain is tracked without being stored.
  ASSERT_EQ(spdp->tracker().size(), 2u);

  // The checks after this do not wait again; they count on the record, proxies and pairings being
  // gone once the last lease is.
  EXPECT_TRUE(eventually([&] { return spdp->tracker().size() == 0; }));
  EXPECT_FALSE(known(peer_prefix(1)));
  EXPECT_TRUE(spdp_proxy_locators(*participant).empty());
  // The result is an optional: this asks that no answer is stored, not that the answer is "another
  // host".
  EXPECT_FALSE(spdp->tracker().same_host(peer_prefix(1)));
  for (const Pairing& p : all_pairings()) EXPECT_FALSE(paired(*participant, p, peer_prefix(1)));
}

TEST_F(SpdpReceptionTest, SameHostRemoteIsReachedOverLoopbackUnlessDisabled) {
  struct Case {
    const char* what;
    // When empty, the variable is not set for the case at all.
    std::optional<std::string> disable;
    std::optional<common::SocketAddress> source;
    // Whether the stored locators must point to loopback instead of the announced address.
    bool rewritten;
  };
  const common::SocketAddressV4 loopback{{127, 0, 0, 1}, 7400};
  const Case cases[] = {
      {"loopback source", std::nullopt, loopback, true},
      {"disabled by \"true\"", "true", loopback, false},
      {"disabled by \"1\"", "1", loopback, false},
      {"not disabled by \"0\"", "0", loopback, true},
      {"no source address", std::nullopt, std::nullopt, false},
  };
  // Remote n announces 10.1.0.n, so these entries make the address of every remote in the table a
  // local one. The cases then differ only in the setting and the source.
  std::vector<builtin::data::LocalAddress> local;
  for (std::uint8_t n = 1; n <= std::size(cases); ++n) {
    local.push_back(builtin::data::LocalAddress::ipv4({10, 1, 0, n}));
  }
  LocalAddressesForTest addresses(local);
  std::uint8_t n = 1;
  for (const Case& c : cases) {
    // Made inside the loop, so a value set for one case is undone before the next. Each case also
    // needs its own remote, because the same-host answer is kept per prefix.
    zorvane::test_support::ScopedEnvOverrides env;
    if (c.disable) env.set("ZORVANE_DISABLE_SAME_HOST_LOOPBACK", *c.disable);
    ASSERT_TRUE(receive(peer_announcement(n), c.source)) << c.what;
    const auto record = participant->remote_participant_proxy_data(peer_prefix(n));
    ASSERT_TRUE(record) << c.what;
    const auto meta = c.rewritten ? udp4(127, 0, 0, 1, 7410) : udp4(10, 1, 0, n, 7410);
    const auto user = c.rewritten ? udp4(127, 0, 0, 1, 7411) : udp4(10, 1, 0, n, 7411);
    EXPECT_EQ(record->metatraffic_unicast_locator_list, std::vector<types::Locator>{meta})
        << c.what;
    EXPECT_EQ(record->default_unicast_locator_list, std::vector<types::Locator>{user}) << c.what;
    ++n;
  }
  // The answer is cached per prefix: a later announcement without a source still counts.
  EXPECT_TRUE(is_same_host(*spdp, peer_prefix(1), std::nullopt));
  // Remote 5 never came with a source, so it does not count as same-host even though its address
  // is in the local set.
  EXPECT_FALSE(is_same_host(*spdp, peer_prefix(5), std::nullopt));
}

TEST_F(SpdpReceptionTest, RemotesBeyondTheCapAreNeitherPairedNorAnswered) {
  zorvane::test_support::ScopedEnvOverrides env;
  // Set before `wire()`, so that the participant under test is created with the cap in force.
  env.set("ZORVANE_MAX_REMOTE_PARTICIPANTS", "2");
  wire();
  for (std::uint8_t n = 1; n <= 3; ++n) ASSERT_TRUE(receive(peer_announcement(n)));
  EXPECT_TRUE(known(peer_prefix(1)));
  EXPECT_TRUE(known(peer_prefix(2)));
  EXPECT_FALSE(known(peer_prefix(3)));
  // Two accepted remotes at four commands each; the third adds none, though its announcement is
  // still handled without an error.
  EXPECT_EQ(queue->size(), 8u);
  for (const Pairing& p : all_pairings()) EXPECT_FALSE(paired(*participant, p, peer_prefix(3)));
  EXPECT_EQ(spdp_proxy_locators(*participant).size(), 2u);
  // A refused remote gets no lease either, unlike one of another domain.
  EXPECT_FALSE(spdp->tracker().lease(peer_prefix(3)));

  // A farewell makes room, and the refused remote gets in with its next announcement.
  ASSERT_TRUE(spdp->handle_participant_termination(
      {peer_prefix(1), builtin::data::kParticipantEntityId}, peer_prefix(1)));
  EXPECT_FALSE(spdp->tracker().lease(peer_prefix(1)));
  ASSERT_TRUE(receive(peer_announcement(3)));
  EXPECT_TRUE(known(peer_prefix(3)));
  // Eight from before and four for the remote now let in; the farewell itself queued nothing.
  EXPECT_EQ(queue->size(), 12u);
}

TEST_F(SpdpReceptionTest, FarewellCountsOnlyFromTheParticipantItNames) {
  struct Case {
    const char* what;
    types::GuidPrefix sender;
    bool removed;
  };
  // Both cases run on one participant, so the order matters: the first ends with the remote
  // removed, and the second announces it again as new.
  const Case cases[] = {
      {"from the participant itself", peer_prefix(1), true},
      {"from another participant", peer_prefix(2), false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(receive(peer_announcement(1), common::SocketAddressV4{{10, 1, 0, 1}, 7400}));
    // A farewell from the wrong sender is ignored, not reported, so the call succeeds in both
    // cases.
    ASSERT_TRUE(spdp->handle_participant_termination(
        {peer_prefix(1), builtin::data::kParticipantEntityId}, c.sender))
        << c.what;
    EXPECT_EQ(known(peer_prefix(1)), !c.removed) << c.what;
    EXPECT_EQ(spdp->tracker().lease(peer_prefix(1)).has_value(), !c.removed) << c.what;
    EXPECT_EQ(spdp->tracker().same_host(peer_prefix(1)).has_value(), !c.removed) << c.what;
    // One SEDP pairing, the publications detector, stands for the rest.
    EXPECT_EQ(paired(*participant, all_pairings()[2], peer_prefix(1)), !c.removed) << c.what;
  }
}

// Runs in a process of its own (see below): prints the periods of the commands that answer a
// new participant.
TEST(SpdpReceptionSedpPeriodProbe, PrintsThePeriods) {
  // In an ordinary run of the binary the probe is skipped; only the parent test below sets this
  // variable.
  if (std::getenv("ZORVANE_TEST_SEDP_PERIOD_PROBE") == nullptr) {
    GTEST_SKIP() << "runs in its own process only";
  }
  auto transport = std::make_shared<FakeTransport>();
  auto queue = std::make_shared<RecordingQueue>();
  LogicFactory factory;
  auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
  participant->init_logics(transport, {}, factory);
  participant->set_sending_handler(queue);
  const auto remote = peer_announcement(1);
  ASSERT_TRUE(handle_discovered_participant_data(*factory.spdp(), remote, remote.guid.prefix,
                                                 std::nullopt));
  std::string report = "periods:";
  for (const auto& command : queue->seen()) {
    std::visit(
        [&](const auto& payload) {
          // Picks the payloads that have a `period` member at compile time. The heartbeat command
          // has none, so four commands give three periods.
          if constexpr (requires { payload.period; }) {
            // Nanoseconds are printed as a plain count, not as a decimal fraction: two seconds
            // give "2.0" and half a second gives "0.500000000".
            report += " " + std::to_string(payload.period.seconds) + "." +
                      std::to_string(payload.period.nanoseconds);
          }
        },
        command.payload);
  }
  std::printf("%s\n", report.c_str());
  release_participant(participant, factory);
}

// ZORVANE_SEDP_HEARTBEAT_MS is read once per process, and other tests of this binary read it
// unset: the probe runs in a fresh process of this binary.
TEST(SpdpReceptionSedpPeriod, HeartbeatSettingShortensOnlyTheSedpResends) {
  // Resolved here because the link names whichever process reads it; within the command line it
  // would no longer mean this binary.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  zorvane::test_support::TempDir dir;
  const auto out = dir.path() / "probe.txt";
  // The leading assignments set the variables for the child alone, and the quotes keep paths with
  // blanks in one piece. The output redirection comes before `2>&1`, so error output lands in the
  // file too.
  const std::string command = "ZORVANE_TEST_SEDP_PERIOD_PROBE=1 ZORVANE_SEDP_HEARTBEAT_MS=500 '" +
                              self +
                              "' --gtest_filter=SpdpReceptionSedpPeriodProbe.PrintsThePeriods > '" +
                              out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string text = zorvane::test_support::read_file(out);
  // The status is zero only if the shell ran and the probe exited with success; otherwise the
  // captured output is shown.
  ASSERT_EQ(status, 0) << text;
  // A skipped probe exits with zero as well, so this line is the proof that it ran. With the
  // setting at 500 ms the SPDP resend, printed first, keeps its 2 s and both SEDP resends drop to
  // half a second.
  EXPECT_NE(text.find("periods: 2.0 0.500000000 0.500000000\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
