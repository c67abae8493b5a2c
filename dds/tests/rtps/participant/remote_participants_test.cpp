/*
 * Checks how a participant keeps records of the remote participants it knows and how it drops them
 * again. The first tests drive the capped record list, alone and then through a participant. The
 * fixture tests insert records, put proxies and registry entries in place by hand, call
 * remove_remote_participant, and then read what is left in the endpoints, the per-topic registry,
 * the user factory and the transport. Participants are told apart by a small number that goes into
 * their prefix and their addresses, so an unexpected leftover shows whose it is. The last test
 * checks how a stored record supplies locators to an endpoint that announced none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/env_access.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "participant_test_util.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"
#include "rtps/entities/writer/reader_locator.hpp"
#include "rtps/entities/writer/reader_proxy.hpp"

namespace zorvane::rtps::entities::participant::test_support {
namespace {

using builtin::data::SpdpDiscoveredParticipantData;
using Insertion = RemoteParticipantList::Insertion;
using writer::test::StatusLog;

types::Locator udp(std::uint8_t last, std::uint32_t port) {
  return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {127, 0, 0, last}, port);
}

// A receive_buffer of 0 leaves the size as the constructor set it. The three locators differ in
// port, so a test can tell the metatraffic one (7410) from the default unicast ones (7411 and
// 7412).
SpdpDiscoveredParticipantData record_of(std::uint8_t n, std::uint32_t receive_buffer = 0) {
  SpdpDiscoveredParticipantData data(0, remote_prefix(n), kOwnBuiltinEndpointSet);
  data.metatraffic_unicast_locator_list = {udp(n, 7410)};
  data.default_unicast_locator_list = {udp(n, 7411), udp(n, 7412)};
  if (receive_buffer != 0) data.receive_buffer_size = receive_buffer;
  return data;
}

// Order and duplicates are kept, so comparing the result checks the order of the list as well as
// its members.
std::vector<types::GuidPrefix> prefixes_of(const std::vector<SpdpDiscoveredParticipantData>& all) {
  std::vector<types::GuidPrefix> prefixes;
  for (const auto& data : all) prefixes.push_back(data.guid_prefix);
  return prefixes;
}

TEST(RemoteParticipantList, KeepsOneRecordPerPrefixUpToItsCapacity) {
  RemoteParticipantList list(3);
  EXPECT_EQ(list.insert(record_of(1)), Insertion::Added);
  EXPECT_EQ(list.insert(record_of(2)), Insertion::Added);
  EXPECT_EQ(list.insert(record_of(3)), Insertion::Added);
  // A refresh at the cap replaces in place; a fourth prefix is refused.
  EXPECT_EQ(list.insert(record_of(2, 9000)), Insertion::Replaced);
  EXPECT_EQ(list.insert(record_of(4)), Insertion::Refused);
  // The refreshed record 2 keeps its place between 1 and 3 instead of moving to the end.
  EXPECT_EQ(prefixes_of(list.snapshot()),
            (std::vector{remote_prefix(1), remote_prefix(2), remote_prefix(3)}));
  // Insertion::Replaced alone would not prove that the new content was stored; the size of the
  // second record does.
  EXPECT_EQ(list.receive_buffer_size(remote_prefix(2)), 9000u);
  EXPECT_FALSE(list.find(remote_prefix(4)));

  EXPECT_TRUE(list.remove(remote_prefix(2)));
  EXPECT_FALSE(list.remove(remote_prefix(2)));
  // The removal freed a slot, so the prefix refused at the cap now gets in, behind the ones that
  // stayed.
  EXPECT_EQ(list.insert(record_of(4)), Insertion::Added);
  EXPECT_EQ(prefixes_of(list.snapshot()),
            (std::vector{remote_prefix(1), remote_prefix(3), remote_prefix(4)}));
}

TEST(RemoteParticipantInsertion, NewPrefixBeyondTheCapIsDroppedWithAWarning) {
  zorvane::test_support::TempDir dir;
  // The environment override and the logging setup take effect in a child process, so they do not
  // leak into the other tests of this binary. The lambda's string comes back as r.report and the
  // child's console output as r.out.
  auto r = zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    // Set before the participant is created, so the cap of 2 is in place whenever the participant
    // reads it.
    zorvane::common::set_env_override("ZORVANE_MAX_REMOTE_PARTICIPANTS", "2");
    common::init_logging();
    auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
    std::string report;
    // The last record repeats prefix 1 while the list is full, which must count as a refresh and
    // not as a third participant.
    for (const auto& data : {record_of(1), record_of(2), record_of(3), record_of(1, 500)}) {
      report += std::to_string(
                    static_cast<int>(participant->insert_remote_participant_proxy_data(data))) +
                " ";
    }
    // The report ends with the number of records: codes 0, 0, 2 and 1 followed by size 2 give "0 0
    // 2 1 2".
    report += std::to_string(participant->remote_participants().size());
    // These suffixes appear only when a check fails, so the exact comparison in the parent then
    // fails with the reason in its text.
    if (participant->remote_participant_proxy_data(remote_prefix(3))) report += " kept 3";
    if (participant->remote_participants().receive_buffer_size(remote_prefix(1)) != 500u)
      report += " stale 1";
    return report;
  });
  // Added, Added, Refused, Replaced.
  EXPECT_EQ(r.report, "0 0 2 1 2");
  const auto lines = zorvane::test_support::parse_log_text(r.out);
  // Four insertions may log one line, for the refused one. The fatal assertion also guards the
  // lines[0] accesses below.
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0].level, "WARN");
  EXPECT_EQ(lines[0].target, "zorvane::rtps::entities::participant");
  EXPECT_EQ(lines[0].message, "Remote participant " + types::debug_string(remote_prefix(3)) +
                                  " ignored: 2 remote participants are known already");
}

// Extends the participant fixture with ways to fill the builtin endpoints with proxies, to list
// who owns those proxies, and to watch the endpoints for status reports.
class RemoteParticipantTest : public ParticipantTest {
 protected:
  // Proxies of `participant_n`'s builtin endpoints in the SPDP writer and every reliable pair.
  void add_builtin_proxies(std::uint8_t participant_n) {
    const auto& endpoints = participant->builtin_endpoints();
    writer::ReaderLocator spdp_reader;
    spdp_reader.remote_reader_guid = remote_guid(participant_n, 0x01, 0xc7);
    spdp_reader.locator = udp(participant_n, 7400);
    endpoints.spdp_writer()->add_reader_proxy(spdp_reader);
    for (const builtin::BuiltinPair& pair : endpoints.pairs()) {
      // A builtin endpoint has the same entity id in every participant, so the remote counterpart
      // is the peer's prefix joined to the local endpoint's own id.
      const types::Guid remote_reader{remote_prefix(participant_n), pair.reader->entity_id()};
      const types::Guid remote_writer{remote_prefix(participant_n), pair.writer->entity_id()};
      // A failing ASSERT_TRUE leaves this helper only, not the calling test, and it compiles here
      // because the helper returns void.
      ASSERT_TRUE(pair.writer->matched_reader_add(writer::ReaderProxy::for_builtin_reader(
          remote_reader, {}, {}, pair.writer->last_change_sequence_number())));
      ASSERT_TRUE(
          pair.reader->matched_writer_add(reader::WriterProxy(remote_writer, {}, {}, {}, nullptr)));
    }
  }

  // Which participants (by their last prefix byte) each builtin list still holds, in order.
  std::vector<std::vector<std::uint8_t>> builtin_proxy_owners() {
    // The SPDP writer's list comes first, then two lists per pair: the writer's matched readers
    // and the reader's matched writers. Empty lists are kept, so positions stay comparable between
    // two calls.
    std::vector<std::vector<std::uint8_t>> owners;
    const auto& endpoints = participant->builtin_endpoints();
    std::vector<std::uint8_t> spdp;
    for (const auto& proxy : endpoints.spdp_writer()->reader_proxies()) {
      // Index 11 is the last of the 12 bytes of a GUID prefix.
      spdp.push_back(proxy.remote_reader_guid.prefix[11]);
    }
    owners.push_back(spdp);
    auto owners_of = [](const std::vector<types::Guid>& guids) {
      std::vector<std::uint8_t> of;
      for (const auto& guid : guids) of.push_back(guid.prefix[11]);
      return of;
    };
    for (const builtin::BuiltinPair& pair : endpoints.pairs()) {
      owners.push_back(owners_of(pair.writer->matched_reader_guids()));
      owners.push_back(owners_of(pair.reader->matched_writer_guids()));
    }
    return owners;
  }

  // Listeners on every builtin pair endpoint, to see that dropping proxies reports nothing.
  void listen_to_builtin_endpoints() {
    for (const builtin::BuiltinPair& pair : participant->builtin_endpoints().pairs()) {
      // Both sides of each pair report into the same log, so one size check covers them all.
      pair.writer->set_listener(builtin_statuses.listener());
      pair.reader->set_listener(builtin_statuses.listener());
    }
  }

  StatusLog builtin_statuses;
};

TEST_F(RemoteParticipantTest, RemovingAnUnknownPrefixChangesNothing) {
  // Only participant 2 gets a record. Participant 1 has proxies and a state below but no record,
  // and that is what makes its prefix unknown.
  participant->insert_remote_participant_proxy_data(record_of(2));
  add_builtin_proxies(1);
  add_builtin_proxies(2);
  participant->set_remote_participant_state(remote_prefix(1),
                                            std::make_shared<RemoteParticipantState>());
  const auto before = builtin_proxy_owners();

  // Success here means that no error was returned, not that something was removed.
  EXPECT_TRUE(participant->remove_remote_participant(remote_prefix(1)));

  EXPECT_EQ(builtin_proxy_owners(), before);
  // Without a record the removal does not even touch a state stored under the same prefix.
  EXPECT_TRUE(participant->remote_participants().state(remote_prefix(1)));
  EXPECT_TRUE(transport->forgotten.empty());
  EXPECT_TRUE(factory.user->forgotten_participants.empty());
  EXPECT_EQ(participant->remote_participants().size(), 1u);
}

TEST_F(RemoteParticipantTest, RemovalTakesEverythingOfThatParticipantOnly) {
  participant->insert_remote_participant_proxy_data(record_of(1));
  participant->insert_remote_participant_proxy_data(record_of(2));
  // Participant 1 first, so that a removal that moves the last proxy into the gap shows.
  for (std::uint8_t n : {1, 2, 3}) add_builtin_proxies(n);
  for (std::uint8_t n : {1, 2}) {
    participant->set_remote_participant_state(remote_prefix(n),
                                              std::make_shared<RemoteParticipantState>());
  }

  // Remote endpoints of both participants, matched with local ones and known per topic.
  auto local_reader = add_reader("Square");
  auto local_writer = add_stateful_writer("Square");
  for (std::uint8_t n : {1, 2}) {
    // The endpoints of participants 1 and 2 share their entity keys and differ only in the prefix,
    // so a removal that matched by entity id would take those of participant 2 as well.
    const types::Guid remote_writer = remote_guid(n, 1, kWriterWithKeyKind);
    const types::Guid remote_reader = remote_guid(n, 2, kReaderWithKeyKind);
    ASSERT_TRUE(
        local_reader->matched_writer_add(reader::WriterProxy(remote_writer, {}, {}, {}, nullptr)));
    topic::SubscriptionBuiltinTopicData subscription;
    subscription.endpoint_guid = remote_reader;
    ASSERT_TRUE(local_writer->matched_reader_add(writer::ReaderProxy::for_user_reader(
        subscription, {}, {}, local_writer->last_change_sequence_number())));
    topic::PublicationBuiltinTopicData publication;
    publication.endpoint_guid = remote_writer;
    // Matching a proxy with a local endpoint and listing the endpoint under its topic are separate
    // steps here, and the removal has to undo both.
    participant->insert_publication("Square", remote_writer, publication);
    participant->insert_subscription("Square", remote_reader, subscription);
  }
  // Attached after the proxies were added, so an entry in the log can only stem from what follows.
  listen_to_builtin_endpoints();

  ASSERT_TRUE(participant->remove_remote_participant(remote_prefix(1)));

  // Each list held {1, 2, 3}. Filling the gap with the last entry would leave {3, 2}, which fails
  // because the order is compared too.
  const std::vector<std::uint8_t> others{2, 3};
  for (const auto& owners : builtin_proxy_owners()) EXPECT_EQ(owners, others);
  EXPECT_EQ(builtin_statuses.size(), 0u);

  EXPECT_FALSE(participant->remote_participant_proxy_data(remote_prefix(1)));
  EXPECT_TRUE(participant->remote_participant_proxy_data(remote_prefix(2)));
  EXPECT_FALSE(participant->remote_participants().state(remote_prefix(1)));
  EXPECT_TRUE(participant->remote_participants().state(remote_prefix(2)));
  EXPECT_EQ(factory.user->forgotten_participants, std::vector{remote_prefix(1)});
  // Metatraffic first, then default unicast.
  EXPECT_EQ(transport->forgotten,
            (std::vector<std::vector<types::Locator>>{{udp(1, 7410), udp(1, 7411), udp(1, 7412)}}));

  EXPECT_EQ(local_reader->matched_writer_guids(),
            std::vector{remote_guid(2, 1, kWriterWithKeyKind)});
  EXPECT_EQ(local_writer->matched_reader_guids(),
            std::vector{remote_guid(2, 2, kReaderWithKeyKind)});
  auto publications = participant->local_endpoints().publications_on("Square");
  ASSERT_TRUE(publications);
  EXPECT_FALSE(publications->contains(remote_guid(1, 1, kWriterWithKeyKind)));
  EXPECT_TRUE(publications->contains(remote_guid(2, 1, kWriterWithKeyKind)));
  // The topic's set holds local writers beside remote ones, and the local one must survive.
  EXPECT_TRUE(publications->contains(local_writer->guid()));
  auto subscriptions = participant->local_endpoints().subscriptions_on("Square");
  ASSERT_TRUE(subscriptions);
  EXPECT_FALSE(subscriptions->contains(remote_guid(1, 2, kReaderWithKeyKind)));
  EXPECT_TRUE(subscriptions->contains(remote_guid(2, 2, kReaderWithKeyKind)));
  EXPECT_EQ(factory.user->forgotten_writers, std::vector{remote_guid(1, 1, kWriterWithKeyKind)});

  // A second removal finds nothing to do.
  EXPECT_TRUE(participant->remove_remote_participant(remote_prefix(1)));
  // Both counts stay at one: the record went with the first removal, so neither the transport nor
  // the factory is told again.
  EXPECT_EQ(transport->forgotten.size(), 1u);
  EXPECT_EQ(factory.user->forgotten_participants.size(), 1u);
}

TEST_F(RemoteParticipantTest, ASecondRecordOfAPrefixReplacesTheFirstAndOneRemovalTakesIt) {
  auto first = record_of(1, 1000);
  auto second = record_of(1, 2000);
  // Differs from the first record in address and port, so the final check can tell whose locators
  // were forgotten.
  second.default_unicast_locator_list = {udp(9, 9000)};
  EXPECT_EQ(participant->insert_remote_participant_proxy_data(first), Insertion::Added);
  EXPECT_EQ(participant->insert_remote_participant_proxy_data(second), Insertion::Replaced);

  EXPECT_EQ(participant->remote_participants().size(), 1u);
  EXPECT_EQ(participant->remote_participants().receive_buffer_size(remote_prefix(1)), 2000u);
  auto stored = participant->remote_participant_proxy_data(remote_prefix(1));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->default_unicast_locator_list, std::vector{udp(9, 9000)});

  ASSERT_TRUE(participant->remove_remote_participant(remote_prefix(1)));
  EXPECT_EQ(participant->remote_participants().size(), 0u);
  EXPECT_FALSE(participant->remote_participants().receive_buffer_size(remote_prefix(1)));
  // One call with the locators of the record stored last: 7410 is in both records, 9000 comes from
  // the second, and 7411 and 7412 of the replaced one are absent.
  EXPECT_EQ(transport->forgotten,
            (std::vector<std::vector<types::Locator>>{{udp(1, 7410), udp(9, 9000)}}));
}

// A local reader that refuses to drop some writers, as a reader whose bookkeeping fails would.
class RefusingReader : public reader::StatefulReader {
 public:
  using StatefulReader::StatefulReader;
  // Keys 1 and 3 fail before the base class is reached, so their proxies stay matched; other
  // writers are removed as usual. The two errors differ in code and text, so the test can see
  // which parts of each reach the caller.
  RtpsResult<bool> matched_writer_remove(const types::Guid& writer) override {
    if (writer == remote_guid(1, 1, kWriterWithKeyKind)) {
      return rtps_fail(RtpsErrorCode::InternalLogicError, "first refusal");
    }
    if (writer == remote_guid(1, 3, kWriterWithKeyKind)) {
      return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "second refusal");
    }
    return StatefulReader::matched_writer_remove(writer);
  }
};

TEST_F(RemoteParticipantTest, AFailedForgetDoesNotStopTheRestOfTheRemoval) {
  participant->insert_remote_participant_proxy_data(record_of(1));
  participant->set_remote_participant_state(remote_prefix(1),
                                            std::make_shared<RemoteParticipantState>());
  add_builtin_proxies(1);
  auto refusing = add_reader<RefusingReader>("Square");
  auto local_writer = add_stateful_writer("Square");
  // Key 2 lies between the two refused writers, so it stays matched if the removal stops at the
  // first error.
  for (std::uint8_t key : {1, 2, 3}) {
    const types::Guid remote_writer = remote_guid(1, key, kWriterWithKeyKind);
    ASSERT_TRUE(
        refusing->matched_writer_add(reader::WriterProxy(remote_writer, {}, {}, {}, nullptr)));
    topic::PublicationBuiltinTopicData publication;
    publication.endpoint_guid = remote_writer;
    participant->insert_publication("Square", remote_writer, publication);
  }
  const types::Guid remote_reader = remote_guid(1, 4, kReaderWithKeyKind);
  topic::SubscriptionBuiltinTopicData subscription;
  subscription.endpoint_guid = remote_reader;
  ASSERT_TRUE(local_writer->matched_reader_add(writer::ReaderProxy::for_user_reader(
      subscription, {}, {}, local_writer->last_change_sequence_number())));
  participant->insert_subscription("Square", remote_reader, subscription);

  auto removed = participant->remove_remote_participant(remote_prefix(1));

  ASSERT_FALSE(removed);
  // The code is that of the first failure, while the message joins both texts with "; ". The
  // EntityNotFound code of the second failure does not show.
  EXPECT_EQ(removed.error().code(), RtpsErrorCode::InternalLogicError);
  EXPECT_EQ(removed.error().message(), "first refusal; second refusal");
  // The writer between the two refused ones and the remote reader are forgotten all the same.
  EXPECT_EQ(refusing->matched_writer_guids(), (std::vector{remote_guid(1, 1, kWriterWithKeyKind),
                                                           remote_guid(1, 3, kWriterWithKeyKind)}));
  EXPECT_FALSE(
      participant->local_endpoints().publication("Square", remote_guid(1, 2, kWriterWithKeyKind)));
  EXPECT_TRUE(local_writer->matched_reader_guids().empty());
  EXPECT_FALSE(participant->local_endpoints().subscription("Square", remote_reader));
  // And so is everything after the endpoints.
  EXPECT_FALSE(participant->remote_participants().state(remote_prefix(1)));
  EXPECT_EQ(factory.user->forgotten_participants, std::vector{remote_prefix(1)});
  // The transport still gets its one call although two endpoints failed before it.
  EXPECT_EQ(transport->forgotten.size(), 1u);
  for (const auto& owners : builtin_proxy_owners()) EXPECT_TRUE(owners.empty());
  EXPECT_FALSE(participant->remote_participant_proxy_data(remote_prefix(1)));
}

TEST_F(ParticipantTest, DefaultUnicastLocatorsCompleteOnlyARecordWithoutAny) {
  auto remote = record_of(1);
  // Port 7411 is listed twice on purpose: a record completed from this list must end up with 7411
  // and 7412 once each.
  remote.default_unicast_locator_list = {udp(1, 7411), udp(1, 7412), udp(1, 7411)};
  // Present so that the check below can show that multicast locators are not copied along with the
  // unicast ones.
  remote.default_multicast_locator_list = {udp(239, 7401)};
  participant->insert_remote_participant_proxy_data(remote);

  // `unicast` is what the endpoint record brings along and `expected` is its list after the fill.
  struct Case {
    const char* name;
    std::uint8_t participant_n;
    std::vector<types::Locator> unicast;
    std::vector<types::Locator> expected;
  };
  const std::vector<Case> cases{
      {"own locator kept", 1, {udp(1, 5000)}, {udp(1, 5000)}},
      {"completed without duplicates", 1, {}, {udp(1, 7411), udp(1, 7412)}},
      {"unknown participant", 2, {}, {}},
  };
  // The record is taken by value and its type is deduced, so one body serves publications and
  // subscriptions and each call starts from a fresh record.
  auto check = [&](auto record, std::uint8_t key, std::uint8_t kind, const Case& c) {
    // The prefix in this guid links the endpoint to its participant's record. In the last case it
    // names participant 2, which was never inserted, so the empty list stays empty.
    record.endpoint_guid = remote_guid(c.participant_n, key, kind);
    record.unicast_locator_list = c.unicast;
    fill_default_unicast_locators(record, *participant);
    EXPECT_EQ(record.unicast_locator_list, c.expected) << c.name;
    EXPECT_TRUE(record.multicast_locator_list.empty()) << c.name;
  };
  for (const Case& c : cases) {
    check(topic::PublicationBuiltinTopicData{}, 1, kWriterWithKeyKind, c);
    check(topic::SubscriptionBuiltinTopicData{}, 2, kReaderWithKeyKind, c);
  }
}

}  // namespace
}  // namespace zorvane::rtps::entities::participant::test_support
