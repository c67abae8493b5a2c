/*
 * Pins down how the sending task orders its commands, which logic each one reaches, and which
 * failures it reports. Most tests hand single commands to `execute` on the test's own thread, so
 * no waiting is needed and the result comes straight back. The cycle test starts a real handler
 * instead, because ordering and batching show only when several commands are queued together. The
 * logics are fakes that record their calls or serve canned writers, and the tests compare those
 * records with the expected ones. A participant must have its logics wired before a command can
 * succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rtps/task/sending_task.hpp"
#include "sending_test_util.hpp"
#include "utils/threads/wakeup_event.hpp"

namespace zorvane::rtps::task {
namespace {

using namespace test_support;
using entities::participant::test_support::remote_guid;
using entities::participant::test_support::remote_prefix;
using infrastructure::qos::LivelinessQosPolicyKind;
using std::chrono::milliseconds;

// These three writers appear only in expected values: the commands carry a remote prefix at most,
// and the task has to supply the writer itself.
constexpr types::EntityId kPublicationsWriter{{0, 0, 3}, {0xc2}};
constexpr types::EntityId kSubscriptionsWriter{{0, 0, 4}, {0xc2}};
constexpr types::EntityId kParticipantMessageWriter{{0, 2, 0}, {0xc2}};

// `n` goes into both the reader id and the remote guid, so two requests compare equal only for the
// same `n` and a swapped order shows up in a comparison.
SendAckNack acknack(std::uint8_t n) {
  return SendAckNack{{{0, 0, n}, {0x07}}, remote_guid(1, n, 0x02), 1, 0};
}

// Executes commands as the loop does, on the test's thread.
class SendingTaskTest : public SendingTest {
 protected:
  // The base comes first because the task is built from the participant it sets up. The task gets
  // a wakeup event of its own, and the tests using it call it directly.
  void SetUp() override {
    SendingTest::SetUp();
    task =
        std::make_unique<SendingTask>(participant, utils::threads::WakeupEvent::create().value());
  }
  // Returns the task's own result, so a test can tell a command that had nothing to do, which
  // succeeds, from one that failed.
  RtpsResult<void> execute(const SendCommand& command) {
    return task->execute(*participant, command);
  }

  std::unique_ptr<SendingTask> task;
};

// The input alternates the two sorts: acknack 1, repair, acknack 2, resend. Each output list must
// keep the relative order of its own sort, giving 1, 2 and repair, resend.
TEST(PartitionAcknackCommands, SplitsOffTheAcknacksKeepingBothOrders) {
  const SendCommand repair{AckNackResponse{{{0, 0, 1}, {0x02}}, remote_guid(1, 1, 0x07)}};
  const SendCommand resend{SedpPublicationsResend{remote_prefix(1), std::nullopt, {1, 0}}};
  const auto parts = partition_acknack_commands({{acknack(1)}, repair, {acknack(2)}, resend});
  EXPECT_EQ(parts.acknacks, (std::vector<SendAckNack>{acknack(1), acknack(2)}));
  EXPECT_EQ(parts.others, (std::vector<SendCommand>{repair, resend}));
}

// Commands posted while the task is busy run in its next cycle in posting order, and the
// ACKNACK requests of that cycle go last, as one batch, also when posted before the others.
TEST_F(SendingTaskTest, ACycleRunsInPostingOrderWithItsAcknacksLastInOneBatch) {
  // Two promises hold the first cycle inside the fake's resend hook: `entered` tells the test that
  // the task is busy, and `release` lets it go on. What is posted in between has to wait for the
  // next cycle.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> resends{0};
  // Only the first resend blocks. Later ones return at once, and they must not reach `set_value`,
  // since setting a promise twice throws.
  factory.sedp->on_resend = [&] {
    if (resends++ > 0) return;
    entered.set_value();
    released.wait();
  };
  // Taken at the moment the acknacks arrive, because the final record of resends alone could not
  // tell whether the batch came before or after them.
  std::optional<std::size_t> resends_before_batch;
  factory.user->on_acknacks = [&] { resends_before_batch = factory.sedp->resends_seen().size(); };

  auto data =
      std::make_shared<const builtin::data::SpdpDiscoveredParticipantData>(0, remote_prefix(9), 0);
  auto message = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7});
  const auto handler = start_handler();
  // The command names no remote prefix of its own: the expected resend below carries prefix 9,
  // which comes from `data`.
  handler->send_command({SpdpResend{message, data, std::nullopt, {3, 0}}});
  entered.get_future().wait();  // the first cycle is busy with it
  // Acknacks are posted first and fourth among the five, so neither plain posting order nor one
  // send per request would pass.
  handler->send_command({acknack(1)});
  handler->send_command({AckNackResponse{{{0, 0, 1}, {0x02}}, remote_guid(1, 1, 0x07)}});
  handler->send_command({SedpPublicationsResend{remote_prefix(1), MonotonicInstant(5), {1, 0}}});
  handler->send_command({acknack(2)});
  handler->send_command({SedpSubscriptionsResend{remote_prefix(2), std::nullopt, {2, 0}}});
  release.set_value();

  // The batch is expected last in its cycle, so once it has been seen the resends before it should
  // be recorded too.
  ASSERT_TRUE(eventually([&] { return factory.user->acknack_batches_seen().size() == 1; }));
  using Resend = entities::participant::test_support::FakeSedpLogic::Resend;
  // The resend that held the first cycle leads, then the two SEDP ones in posting order. Those
  // carry no message, while the SPDP one passes on the very message it was posted with.
  EXPECT_EQ(factory.sedp->resends_seen(),
            (std::vector<Resend>{
                {std::nullopt, {3, 0}, remote_prefix(9), builtin::data::kSpdpWriterId, message},
                {MonotonicInstant(5), {1, 0}, remote_prefix(1), kPublicationsWriter, nullptr},
                {std::nullopt, {2, 0}, remote_prefix(2), kSubscriptionsWriter, nullptr}}));
  EXPECT_EQ(factory.user->acknack_batches_seen()[0],
            (std::vector<SendAckNack>{acknack(1), acknack(2)}));
  // Three is the held resend plus the publications and subscriptions ones. A batch run at its
  // posted place, ahead of them, would have seen only one.
  EXPECT_EQ(resends_before_batch, 3u);
}

// The command gives only an optional remote prefix. It reaches the logic unchanged, whether set or
// absent, together with the writer chosen by the task.
TEST_F(SendingTaskTest, WlpHeartbeatIsTheParticipantMessageWritersAndWriterRoadsWaitTheirTurn) {
  ASSERT_TRUE(execute({WlpHeartbeat{remote_prefix(3)}}));
  ASSERT_TRUE(execute({WlpHeartbeat{std::nullopt}}));
  using Heartbeat = entities::writer::test::FakeWlp::Heartbeat;
  EXPECT_EQ(
      factory.wlp->heartbeats,
      (std::vector<Heartbeat>{{false, false, false, kParticipantMessageWriter, remote_prefix(3)},
                              {false, false, false, kParticipantMessageWriter, std::nullopt}}));
  // Kinds 6 to 9 go to the user logic, which here has no writer roads: nothing, and no failure.
  const types::EntityId writer{{0, 0, 1}, {0x02}};
  // The kind is streamed on failure because the loop would otherwise not show which of the four
  // commands failed.
  for (const SendCommand& command :
       {SendCommand{ReaderHeartbeat{writer, remote_guid(1, 1, 0x07), 1}},
        SendCommand{WriterHeartbeat{writer}},
        SendCommand{AckNackResponse{writer, remote_guid(1, 1, 0x07)}},
        SendCommand{NackFragResponse{writer, remote_guid(1, 1, 0x07)}}}) {
    EXPECT_TRUE(execute(command)) << int(command.kind());
  }
}

// A missing SPDP, SEDP or user logic makes every command fail, not only those that need it.
TEST(SendingTaskLogics, AMissingLogicFailsEveryCommand) {
  // Lets the base make its fake as usual and withholds only the returned pointer, so the
  // participant is wired with exactly one logic absent.
  struct PartialFactory : entities::participant::test_support::FakeLogicFactory {
    bool sedp_missing = false;
    bool user_missing = false;
    std::shared_ptr<SedpLogic> make_sedp_logic(
        const std::shared_ptr<RtpsParticipant>& p,
        const std::shared_ptr<transport::TransportPlugin>& t) override {
      auto made = FakeLogicFactory::make_sedp_logic(p, t);
      return sedp_missing ? nullptr : made;
    }
    std::shared_ptr<UserLogic> make_user_logic(
        const std::shared_ptr<RtpsParticipant>& p,
        const std::shared_ptr<transport::TransportPlugin>& t) override {
      auto made = FakeLogicFactory::make_user_logic(p, t);
      return user_missing ? nullptr : made;
    }
  };
  // With `wired` false `init_logics` is not called at all. The text then names SpdpLogic although
  // the others are absent too, so that one is checked first.
  struct Case {
    bool wired;
    bool sedp_missing;
    bool user_missing;
    std::string text;
  };
  const std::vector<Case> cases = {{false, false, false, "SpdpLogic is not initialized"},
                                   {true, true, false, "SedpLogic is not initialized"},
                                   {true, false, true, "UserLogic is not initialized"}};
  // Default-built commands are enough here: the missing logic has to be reported before their
  // contents matter, even for an announcement without a message.
  const std::vector<SendCommand> every_kind = {{liveliness_of(kAutomaticLivelinessUpdate)},
                                               {WlpHeartbeat{}},
                                               {SpdpAnnouncement{}},
                                               {SpdpResend{}},
                                               {SedpPublicationsResend{}},
                                               {SedpSubscriptionsResend{}},
                                               {ReaderHeartbeat{}},
                                               {WriterHeartbeat{}},
                                               {AckNackResponse{}},
                                               {NackFragResponse{}},
                                               {SendAckNack{}},
                                               {ChangeRemoved{}}};
  for (const Case& c : cases) {
    auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
    PartialFactory factory;
    factory.sedp_missing = c.sedp_missing;
    factory.user_missing = c.user_missing;
    if (c.wired) {
      participant->init_logics(std::make_shared<zorvane::test_support::FakeTransport>(),
                               infrastructure::PropertyQosPolicy{}, factory);
    }
    // Building the task must work on an unwired participant as well; the absence is reported only
    // when a command is executed.
    SendingTask task(participant, utils::threads::WakeupEvent::create().value());
    for (const SendCommand& command : every_kind) {
      const auto result = task.execute(*participant, command);
      ASSERT_FALSE(result) << c.text << " kind " << int(command.kind());
      EXPECT_EQ(result.error(), RtpsError(RtpsErrorCode::DataNotSet, c.text));
    }
    // The batch road asks for the user logic alone: on the unwired participant it names UserLogic,
    // where `execute` names SpdpLogic. The case lacking only SedpLogic is left out for that
    // reason.
    if (c.user_missing || !c.wired) {
      const SendAckNack item = acknack(1);
      EXPECT_EQ(task.execute_acknacks(*participant, std::span(&item, 1)).error(),
                RtpsError(RtpsErrorCode::DataNotSet, "UserLogic is not initialized"));
    }
    // The pointer is tested first because an unwired round has no liveliness logic to look at.
    // Where there is one, the failed liveliness command must not have sent anything.
    if (factory.wlp) {
      EXPECT_TRUE(factory.wlp->messages_sent.empty());
    }
    // Each round makes a participant, so its timer handler entry is dropped here and does not
    // outlast the round.
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }
}

// A removed change must leave both the requested changes and the requested fragments of each
// matched reader, or the writer would go on owing a change it no longer has.
TEST_F(SendingTaskTest, RemovedChangeIsWithdrawnFromEveryReaderProxy) {
  const auto writer = add_stateful_writer("t");
  for (std::uint8_t key : {1, 2}) {
    ASSERT_TRUE(writer->matched_reader_add(entities::writer::test::user_proxy(*writer, key)));
    ASSERT_TRUE(writer->with_matched_reader(
        entities::writer::test::reader_guid(key), [](entities::writer::ReaderProxy& proxy) {
          // Change 3 is listed twice, so removing just the first match would leave one behind.
          // Change 5 is there to show that the others survive.
          proxy.requested_changes = {{0, 3}, {0, 5}, {0, 3}};
          proxy.requested_fragments = {{{0, 3}, {1, 2}}, {{0, 5}, {1}}};
        }));
  }
  const types::EntityId id = writer->guid().entity_id;
  // A first field of 0 marks the command as not valid. It names change 5, which the loop below
  // still expects in place, so acting on it would be noticed.
  ASSERT_TRUE(execute({ChangeRemoved{0, {0, 5}, id}})) << "not valid: nothing";
  ASSERT_TRUE(execute({ChangeRemoved{1, {0, 3}, id}}));
  for (const auto& proxy : writer->matched_readers_snapshot()) {
    EXPECT_EQ(proxy.requested_changes, (std::vector<types::SequenceNumber>{{0, 5}}));
    EXPECT_EQ(proxy.requested_fragments,
              (std::map<types::SequenceNumber, std::set<std::uint32_t>>{{{0, 5}, {1}}}));
  }

  const auto stateless = add_stateless_writer("u");
  // A stateless writer has no reader proxies to clean, and that counts as success; only an id that
  // belongs to no writer is an error.
  EXPECT_TRUE(execute({ChangeRemoved{1, {0, 3}, stateless->guid().entity_id}}));
  EXPECT_EQ(execute({ChangeRemoved{1, {0, 3}, {{9, 9, 9}, {0x02}}}}).error(),
            RtpsError(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found"));
}

// Assertion ignores both the kind and the flag of a writer: `b` is manual and flagged, and is
// asserted along with `a`.
TEST_F(SendingTaskTest, AutomaticMessageAssertsEveryLocalWriterUntilOneFails) {
  auto& wlp = *factory.wlp;
  const types::Guid a = remote_guid(0, 1, 0x02);
  const types::Guid b = remote_guid(0, 2, 0x02);
  wlp.writers = {{a, LivelinessQosPolicyKind::Automatic, false},
                 {b, LivelinessQosPolicyKind::ManualByParticipant, true}};
  const SendCommand automatic{liveliness_of(kAutomaticLivelinessUpdate)};
  ASSERT_TRUE(execute(automatic));
  EXPECT_EQ(wlp.asserted, (std::vector<types::Guid>{a, b}));
  EXPECT_EQ(
      wlp.messages_sent,
      (std::vector<ParticipantMessageData>{*liveliness_of(kAutomaticLivelinessUpdate).message}));

  // The records are not cleared between the runs: two assertions from the first plus the one that
  // fails make three, and one message from each run makes two.
  wlp.assert_succeeds = false;
  ASSERT_TRUE(execute(automatic));
  EXPECT_EQ(wlp.asserted.size(), 3u) << "the first failure ends the assertions";
  EXPECT_EQ(wlp.messages_sent.size(), 2u) << "and the message still goes";
}

// A manual message goes out only if at least one writer is ManualByParticipant with its flag
// false. Holding it back is still a success.
TEST_F(SendingTaskTest, ManualMessageNeedsALiveManualByParticipantWriter) {
  const types::Guid w = remote_guid(0, 1, 0x02);
  const types::Guid v = remote_guid(0, 2, 0x02);
  struct Case {
    ParticipantMessageDataKind kind;
    std::vector<LocalWriterLiveliness> writers;
    bool sent;
  };
  // In the fifth case the first writer is flagged and the second is not, which shows that one
  // match anywhere in the list is enough. The last kind is neither automatic nor manual and needs
  // no writer.
  const std::vector<Case> cases = {
      {kManualLivelinessUpdate, {}, false},
      {kManualLivelinessUpdate, {{w, LivelinessQosPolicyKind::Automatic, false}}, false},
      {kManualLivelinessUpdate, {{w, LivelinessQosPolicyKind::ManualByTopic, false}}, false},
      {kManualLivelinessUpdate, {{w, LivelinessQosPolicyKind::ManualByParticipant, true}}, false},
      {kManualLivelinessUpdate,
       {{w, LivelinessQosPolicyKind::ManualByParticipant, true},
        {v, LivelinessQosPolicyKind::ManualByParticipant, false}},
       true},
      {kAutomaticLivelinessUpdate, {}, true},
      {ParticipantMessageDataKind{{0, 0, 0, 3}}, {}, true},
  };
  auto& wlp = *factory.wlp;
  for (const Case& c : cases) {
    wlp.writers = c.writers;
    // The counts below are per case, so the records of the previous case have to go first.
    wlp.messages_sent.clear();
    wlp.asserted.clear();
    ASSERT_TRUE(execute({liveliness_of(c.kind)}));
    EXPECT_EQ(wlp.messages_sent.size(), c.sent ? 1u : 0u) << c.writers.size();
    if (c.kind != kAutomaticLivelinessUpdate) {
      EXPECT_TRUE(wlp.asserted.empty());
    }
  }
}

}  // namespace
}  // namespace zorvane::rtps::task
