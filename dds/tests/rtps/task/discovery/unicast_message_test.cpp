/*
 * Runs whole messages through the unicast discovery task and checks which fake logic hears of
 * which submessage. Each test builds a message and passes it to the task as wire bytes. It then
 * reads the call lists of the SEDP and writer-liveliness fakes, the SPDP events and the recorded
 * sources. The fixture and the task share one set of handlers, so a test that swaps in a fresh set
 * has to store it in the task's context too, or it would inspect fakes that the task does not use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtps/messages/submessages/info_timestamp.hpp"
#include "rtps/task/discovery/discovery_test_util.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"

namespace zorvane::rtps::task::discovery_testing {
namespace {

using discovery_traffic::DiscoveryUnicastListeningTask;
using Calls = std::vector<std::string>;

class UnicastMessageTest : public ::testing::Test {
 protected:
  // The message is serialized first, so the task parses it as it would a received datagram, and
  // its source is kSource. Tests that need another source or malformed bytes call the task
  // directly.
  RtpsResult<void> process(const messages::RtpsMessage& message) {
    return task.process_message(wire(message), kSource);
  }

  std::shared_ptr<FakeDiscovery> handlers = std::make_shared<FakeDiscovery>();
  DiscoveryUnicastListeningTask task{
      .context = {.handlers = handlers,
                  .waker_cell = std::make_shared<utils::threads::WakerCell>(),
                  .guid_prefix = kOwnPrefix,
                  .domain_id = 0}};
};

// Every entity submessage reaches SEDP in message order, fragments aside, and then writer
// liveliness, which has no GAP handler.
TEST_F(UnicastMessageTest, BuiltinSubmessagesGoToSedpThenWriterLivelinessInMessageOrder) {
  // Of the five entity submessages, the HEARTBEAT_FRAG shows up in neither list and the GAP in
  // that of SEDP alone, which leaves four calls there and three for writer liveliness.
  ASSERT_TRUE(process(message_from(
      kRemotePrefix,
      {info_dst(kOwnPrefix), heartbeat(kPublicationsWriter), heartbeat_frag(kPublicationsWriter),
       acknack(kSubscriptionsWriter), data(kParticipantMessageWriter), gap(kPublicationsWriter)})));
  EXPECT_EQ(handlers->sedp_->calls(), (Calls{"heartbeat 000003c2 from 2", "acknack 000004c2 from 2",
                                             "data 000200c2 from 2", "gap 000003c2 from 2"}));
  EXPECT_EQ(handlers->wlp_->calls(), (Calls{"heartbeat 000003c2 from 2", "acknack 000004c2 from 2",
                                            "data 000200c2 from 2"}));
  EXPECT_TRUE(handlers->spdp_->events().empty());
  // The source is recorded once for the message, not once per submessage.
  EXPECT_EQ(handlers->sources().size(), 1u);
}

TEST_F(UnicastMessageTest, OnlyAMessageForThisParticipantIsDispatched) {
  struct Case {
    const char* name;
    std::vector<messages::Submessage> head;
    bool dispatched;
  };
  const std::vector<Case> cases = {
      {"no INFO_DST", {}, true},
      {"INFO_DST naming this participant", {info_dst(kOwnPrefix)}, true},
      {"INFO_DST naming nobody in particular", {info_dst({})}, true},
      {"INFO_DST naming another participant", {info_dst(kThirdPrefix)}, false},
      // The last INFO_DST decides, also for submessages in front of it.
      {"another participant named last", {info_dst(kOwnPrefix), info_dst(kThirdPrefix)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh fakes start with empty call lists, so the counts below belong to this case alone.
    handlers = std::make_shared<FakeDiscovery>();
    task.context.handlers = handlers;
    // The cases are const, so the two entity submessages are appended to a copy. They come after
    // every INFO_DST of the case.
    auto submessages = c.head;
    submessages.push_back(heartbeat(kPublicationsWriter));
    submessages.push_back(data(kPublicationsWriter));
    const auto result = process(message_from(kRemotePrefix, submessages));
    if (c.dispatched) {
      EXPECT_TRUE(result);
      EXPECT_EQ(handlers->sedp_->calls().size(), 2u);
      EXPECT_EQ(handlers->wlp_->calls().size(), 2u);
    } else {
      // A message for someone else is reported as an error, not dropped with success, and neither
      // logic has been called by then.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(),
                RtpsError(RtpsErrorCode::InvalidDestinationGuid, "INFO_DST is not me"));
      EXPECT_TRUE(handlers->sedp_->calls().empty());
      EXPECT_TRUE(handlers->wlp_->calls().empty());
    }
  }
}

TEST_F(UnicastMessageTest, TheFirstFailingHandlerEndsTheMessage) {
  const auto message = message_from(
      kRemotePrefix,
      {heartbeat(kPublicationsWriter), data(kPublicationsWriter), acknack(kPublicationsWriter)});
  // The fake records the call it fails at, so the DATA is the last entry and the ACKNACK behind it
  // is missing. The empty liveliness list shows that SEDP goes through the message before writer
  // liveliness gets its first submessage.
  handlers->sedp_->fail_at = "data 000003c2 from 2";
  auto result = process(message);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), RtpsErrorCode::RtpsEntityNotFound);
  EXPECT_EQ(handlers->sedp_->calls(), (Calls{"heartbeat 000003c2 from 2", "data 000003c2 from 2"}));
  EXPECT_TRUE(handlers->wlp_->calls().empty());

  handlers = std::make_shared<FakeDiscovery>();
  task.context.handlers = handlers;
  // Now SEDP succeeds and has handled all three submessages by the time writer liveliness fails at
  // its first one. Its work is not undone, but the error still reaches the caller.
  handlers->wlp_->fail_at = "heartbeat 000003c2 from 2";
  result = process(message);
  ASSERT_FALSE(result);
  EXPECT_EQ(handlers->sedp_->calls().size(), 3u);
  EXPECT_EQ(handlers->wlp_->calls(), (Calls{"heartbeat 000003c2 from 2"}));
}

TEST_F(UnicastMessageTest, MissingLogicAndGoneParticipantAreErrors) {
  const auto sedp_message = message_from(kRemotePrefix, {heartbeat(kPublicationsWriter)});
  const auto spdp = spdp_message(participant_guid(kRemotePrefix));

  // This changes the handlers object that the task already holds, so the context needs no update
  // here.
  handlers->sedp_ = nullptr;
  EXPECT_EQ(process(sedp_message).error(),
            RtpsError(RtpsErrorCode::DataNotSet, "SedpLogic is not initialized"));
  // SPDP traffic alone needs no SEDP logic.
  EXPECT_TRUE(process(spdp));

  // SEDP is still unset at this point, so the error has to name the logic that the message needs,
  // not just the first one missing.
  handlers->spdp_ = nullptr;
  EXPECT_EQ(process(spdp).error(),
            RtpsError(RtpsErrorCode::DataNotSet, "SpdpLogic is not initialized"));

  handlers = std::make_shared<FakeDiscovery>();
  task.context.handlers = handlers;
  // A dropped participant ends the message at SEDP with an error of its own, and writer liveliness
  // is not tried.
  handlers->sedp_->participant_gone = true;
  EXPECT_EQ(process(sedp_message).error(),
            RtpsError(RtpsErrorCode::ArcUpgradeError, "Participant already dropped"));
  EXPECT_TRUE(handlers->wlp_->calls().empty());

  // Without writer liveliness set up, SEDP alone gets the message.
  handlers = std::make_shared<FakeDiscovery>();
  task.context.handlers = handlers;
  // Unlike SEDP and SPDP, a missing writer-liveliness logic is no error.
  handlers->wlp_ = nullptr;
  EXPECT_TRUE(process(sedp_message));
  EXPECT_EQ(handlers->sedp_->calls(), (Calls{"heartbeat 000003c2 from 2"}));
}

TEST_F(UnicastMessageTest, OwnAndUnreadableMessagesAreNotDispatched) {
  // A participant's own message counts as success although nothing is done with it, whereas
  // unreadable bytes give an error.
  EXPECT_TRUE(process(message_from(kOwnPrefix, {heartbeat(kPublicationsWriter)})));
  // These are 20 bytes, the full length of an RTPS header, and the fourth has 'X' in place of 'S'.
  // The message is thus refused for its magic and not for being too short.
  const std::vector<std::uint8_t> not_rtps = {'R', 'T', 'P', 'X', 2, 5, 1, 0x0f, 0, 0,
                                              0,   0,   0,   0,   0, 0, 0, 0,    0, 0};
  const auto parsed = task.process_message(serialize::SharedBytes(not_rtps), kSource);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code(), RtpsErrorCode::InvalidRtpsMagic);
  EXPECT_TRUE(handlers->sources().empty());
  EXPECT_TRUE(handlers->sedp_->calls().empty());
  EXPECT_TRUE(handlers->spdp_->events().empty());
}

// A message from another participant is where replies to that participant go.
TEST_F(UnicastMessageTest, RecordsTheSourceOfTheHeaderPrefix) {
  // The two senders use different addresses, so a source stored under the wrong prefix would show.
  const common::SocketAddress other = common::SocketAddressV4{{127, 0, 0, 2}, 9000};
  ASSERT_TRUE(process(message_from(kRemotePrefix, {heartbeat(kPublicationsWriter)})));
  ASSERT_TRUE(task.process_message(wire(spdp_message(participant_guid(kThirdPrefix))), other));
  using Source = std::pair<types::GuidPrefix, common::SocketAddress>;
  EXPECT_EQ(handlers->sources(),
            (std::vector<Source>{{kRemotePrefix, kSource}, {kThirdPrefix, other}}));
}

// SPDP DATA sent to the unicast port is handled as SPDP, whatever its participant's entity
// kind, and the other submessages of its message still reach SEDP and writer liveliness
// without it.
TEST_F(UnicastMessageTest, SpdpDataAndTheRestOfItsMessageAreBothHandled) {
  // The SPDP DATA is taken out of a complete message and placed between other submessages, where
  // it has to be told apart from the SEDP DATA that follows it.
  const auto spdp = spdp_message(participant_guid(kRemotePrefix));
  ASSERT_TRUE(process(message_from(
      kRemotePrefix, {messages::Submessage::from_body(sm::InfoTimestamp{}), spdp_data_of(spdp),
                      heartbeat(kPublicationsWriter), data(kSubscriptionsWriter)})));
  EXPECT_EQ(handlers->spdp_->events(),
            (std::vector<SpdpEvent>{data_event(participant_guid(kRemotePrefix), kRemotePrefix)}));
  EXPECT_EQ(handlers->sedp_->calls(), (Calls{"heartbeat 000003c2 from 2", "data 000004c2 from 2"}));
  EXPECT_EQ(handlers->wlp_->calls(), (Calls{"heartbeat 000003c2 from 2", "data 000004c2 from 2"}));

  // A message of SPDP alone goes nowhere else.
  handlers = std::make_shared<FakeDiscovery>();
  task.context.handlers = handlers;
  // This GUID carries the entity id of a reader, and the event is still expected to name it
  // unchanged.
  const types::Guid not_a_participant{kRemotePrefix, kPublicationsReader};
  ASSERT_TRUE(process(spdp_message(not_a_participant)));
  EXPECT_EQ(handlers->spdp_->events(),
            (std::vector<SpdpEvent>{data_event(not_a_participant, kRemotePrefix)}));
  EXPECT_TRUE(handlers->sedp_->calls().empty());
  EXPECT_TRUE(handlers->wlp_->calls().empty());
}

}  // namespace
}  // namespace zorvane::rtps::task::discovery_testing
