/*
 * Checks what send_termination puts on the wire when a local endpoint is disposed, using a fake
 * transport that records sent messages. The fixture adds four remote participants to the wired
 * one; a test then matches reader proxies to an SEDP writer, builds a dispose change from that
 * same writer and hands both to the logic. What arrives in the transport is parsed back and
 * compared with the change. The remaining tests cover the ways to send nothing: no SEDP logic on
 * the participant, a dropped participant, and a writer of another kind, which runs in a child
 * process so that its log can be read.
 */
#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/writer/reader_proxy.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/sent_data_test_util.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using builtin::BuiltinEndpoints;
namespace sub = messages::submessages;

constexpr std::uint16_t kPidKeyHash = 0x0070;

types::Guid remote_reader(std::uint8_t participant, const types::EntityId& id) {
  return {peer_prefix(participant), id};
}

class SedpTerminationTest : public WiredParticipantTest<> {
 protected:
  void SetUp() override {
    WiredParticipantTest::SetUp();
    // The loop works on the participant, so the base SetUp has to come first. Numbers 1 to 4 cover
    // each remote participant that the tests place a reader on.
    for (std::uint8_t n = 1; n <= 4; ++n) {
      participant->insert_remote_participant_proxy_data(peer_announcement(n));
    }
  }
  // The reference belongs to the current participant. Fetch it again after another SetUp call
  // instead of keeping it across cases.
  entities::writer::StatefulWriter& sedp_writer(BuiltinEndpoints::Pair pair) {
    return *participant->builtin_endpoints().pair(pair).writer;
  }
  // ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the calling
  // test goes on with its next statement.
  void add_proxy(BuiltinEndpoints::Pair pair, const types::Guid& reader) {
    ASSERT_TRUE(
        sedp_writer(pair).matched_reader_add(entities::writer::ReaderProxy::for_builtin_reader(
            reader, {}, {}, types::SequenceNumber{0, 0})));
  }
  // The change comes from the same writer that later sends it, so its sequence number can be
  // compared with the one in the DATA. The payload is empty; the endpoint is identified by the
  // instance handle made from its guid, which the test finds again as the key hash.
  entities::history::SharedCacheChange dispose_of(BuiltinEndpoints::Pair pair,
                                                  const types::Guid& endpoint) {
    return std::make_shared<const entities::history::CacheChange>(sedp_writer(pair).new_change(
        entities::history::ChangeKind::NotAliveDisposedUnregistered, {},
        types::InstanceHandle::from_guid(endpoint), types::RtpsTime::now()));
  }
};

// Each SEDP writer disposes only to the remote readers of its own kind, one DATA per reader in
// proxy order, addressed to the reader's participant and carrying the endpoint's key hash.
TEST_F(SedpTerminationTest, DisposeReachesOnlyTheReadersOfTheSendersKindInProxyOrder) {
  struct Case {
    BuiltinEndpoints::Pair pair;
    types::EntityId writer_id;
    types::EntityId reader_id;
    types::EntityId other_reader_id;
  };
  const Case cases[] = {
      {BuiltinEndpoints::kSedpPublications, builtin::kSedpPublicationsWriterId,
       builtin::kSedpPublicationsReaderId, builtin::kSedpSubscriptionsReaderId},
      {BuiltinEndpoints::kSedpSubscriptions, builtin::kSedpSubscriptionsWriterId,
       builtin::kSedpSubscriptionsReaderId, builtin::kSedpPublicationsReaderId},
  };
  for (const Case& c : cases) {
    SetUp();  // a fresh participant for each case
    // The proxies go in as 3, 1, 2, 4, with participant 1 holding the other SEDP kind and 4 a
    // participant message reader. Filtering by kind leaves 3 and 2. Since 3 precedes 2, output
    // sorted by participant number would fail.
    add_proxy(c.pair, remote_reader(3, c.reader_id));
    add_proxy(c.pair, remote_reader(1, c.other_reader_id));
    add_proxy(c.pair, remote_reader(2, c.reader_id));
    add_proxy(c.pair, remote_reader(4, builtin::kParticipantMessageReaderId));
    // Both cases use the same endpoint id, so only the writer passed in decides which readers are
    // addressed.
    const types::Guid endpoint{participant->guid_prefix(), {{0, 0, 9}, {0x02}}};
    const auto dispose = dispose_of(c.pair, endpoint);

    ASSERT_TRUE(sedp->send_termination(*participant, sedp_writer(c.pair), dispose));

    const auto messages = sent_data(*transport, participant->guid_prefix());
    // This has to stop the test on a mismatch, because the loop below indexes the two-element
    // order array with the message index.
    ASSERT_EQ(messages.size(), 2u);
    const std::uint8_t order[] = {3, 2};
    for (std::size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].datas_in_message, 1u);
      EXPECT_EQ(messages[i].destination, peer_prefix(order[i]));
      EXPECT_EQ(messages[i].locator, udp4(10, 1, 0, order[i], 7410));
      EXPECT_EQ(messages[i].data.writer_id, c.writer_id);
      EXPECT_EQ(messages[i].data.reader_id, c.reader_id);
      EXPECT_EQ(messages[i].data.writer_sn, dispose->sequence_number);
      ASSERT_TRUE(messages[i].data.inline_qos);
      const auto* key_hash = messages[i].data.inline_qos->find(kPidKeyHash);
      ASSERT_NE(key_hash, nullptr);
      EXPECT_TRUE(std::equal(key_hash->value.begin(), key_hash->value.end(),
                             dispose->instance_handle.value.begin()));
    }
    EXPECT_EQ(participant->wire_buffer_pool().size(), 1u);  // the buffer went back
    transport->sent.clear();
  }
}

TEST_F(SedpTerminationTest, NoLogicOnTheParticipantSendsNothingAndAGoneOneFails) {
  // The fixture's writer has a matching reader here, so an empty transport cannot be explained by
  // a lack of destinations.
  add_proxy(BuiltinEndpoints::kSedpPublications,
            remote_reader(1, builtin::kSedpPublicationsReaderId));
  const auto dispose = dispose_of(BuiltinEndpoints::kSedpPublications,
                                  {participant->guid_prefix(), {{0, 0, 9}, {0x02}}});

  // A participant whose SEDP slot was never filled: success, nothing sent.
  auto bare = RtpsParticipant::create(0, 1, {"127.0.0.1"}, {}, {});
  SedpLogic unwired(bare, transport, nullptr);
  EXPECT_TRUE(
      unwired.send_termination(*bare, sedp_writer(BuiltinEndpoints::kSedpPublications), dispose));
  EXPECT_TRUE(transport->sent.empty());

  // A logic whose own participant is gone.
  auto orphan = std::make_shared<SedpLogic>(bare, transport, nullptr);
  // The second half depends on this reset dropping the last owner: neither logic built above may
  // keep the participant alive. The call below passes the fixture's live participant, so the error
  // can only come from the one the logic itself refers to.
  bare.reset();
  const auto gone = orphan->send_termination(
      *participant, sedp_writer(BuiltinEndpoints::kSedpPublications), dispose);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code(), RtpsErrorCode::ArcUpgradeError);
  EXPECT_EQ(gone.error().message(), "Participant already dropped");
  EXPECT_TRUE(transport->sent.empty());
}

TEST(SedpTermination, AnyOtherSenderIsLoggedAndSendsNothing) {
  zorvane::test_support::TempDir dir;
  // The lambda's returned string comes back as r.report and the console log as r.out. Logging is
  // initialised inside the child, where the environment setting for console output applies.
  auto r = zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    auto transport = std::make_shared<FakeTransport>();
    LogicFactory factory;
    auto participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
    participant->init_logics(transport, {}, factory);
    participant->insert_remote_participant_proxy_data(peer_announcement(1));
    // The topics writer gets a matching topics reader on a known participant, so the zero count
    // shows that the writer was refused, not that it had nobody to send to.
    auto& topics = *participant->builtin_endpoints().pair(BuiltinEndpoints::kSedpTopics).writer;
    (void)topics.matched_reader_add(entities::writer::ReaderProxy::for_builtin_reader(
        remote_reader(1, builtin::kSedpTopicsReaderId), {}, {}, types::SequenceNumber{0, 0}));
    auto dispose = std::make_shared<const entities::history::CacheChange>(topics.new_change(
        entities::history::ChangeKind::NotAliveDisposedUnregistered, {},
        types::InstanceHandle::from_guid({participant->guid_prefix(), {{0, 0, 9}, {0x02}}}),
        std::nullopt));
    auto result = factory.sedp()->send_termination(*participant, topics, dispose);
    std::string report = result ? "ok" : result.error().to_string();
    // The report is put together before the participant is released and carries both the result
    // and the transport's count.
    report += " sent=" + std::to_string(transport->sent.size());
    release_participant(participant, factory);
    return report;
  });
  // A wrong sender is not an error for the caller: the result is success, and the single log line
  // is the only sign of it.
  EXPECT_EQ(r.report, "ok sent=0");
  EXPECT_EQ(zorvane::test_support::log_messages(r.out),
            std::vector<std::string>{"Invalid sender for SEDP termination: 000002c2"});
  for (const auto& line : zorvane::test_support::parse_log_text(r.out)) {
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.target, "zorvane::rtps::logic::sedp_logic");
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
