// The commands that re-arm themselves on the participant's timer service, timed by a manual
// clock: the timer service and the task read it, and it moves only when a test moves it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "common/scoped_env_override.hpp"
#include "sending_test_util.hpp"

namespace zorvane::rtps::task {
namespace {

using namespace test_support;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr MonotonicInstant kStart = seconds(1000);

SharedMessageBytes announcement() {
  return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
}

class RearmTest : public SendingTest {
 protected:
  void SetUp() override {
    env.set("ZORVANE_INITIAL_PEERS", "127.0.0.1:7412");
    SendingTest::SetUp();
  }
  // Moves the clock and lets the timer thread look at it, then waits a little for anything
  // that fell due. It first lets the execution seen last finish: it reads the clock after its
  // send and arms its timer from there.
  void advance(milliseconds step) {
    std::this_thread::sleep_for(milliseconds(100));
    clock.advance(step);
    nudge_timers();
    std::this_thread::sleep_for(milliseconds(150));
  }
  std::size_t liveliness_sent() { return factory.wlp->messages_sent_count(); }

  zorvane::test_support::ScopedEnvOverrides env;
  // In force before the participant is made; every thread reading it ends in TearDown.
  common::ManualClock clock{kStart, seconds(1'700'000'000)};
  common::ScopedClockOverride clock_override{clock};
};

TEST_F(RearmTest, AnnouncementReArmsForWhatIsLeftOfItsPeriod) {
  const auto handler = start_handler();
  const auto message = announcement();
  // Posted 300 ms ago with a period of 1 s: due again in 700 ms.
  handler->send_command({SpdpAnnouncement{0, message, kStart - milliseconds(300), {1, 0}}});
  ASSERT_TRUE(eventually([&] { return transport_sends() == 1; }));
  advance(milliseconds(699));
  EXPECT_EQ(transport_sends(), 1u);
  advance(milliseconds(1));
  ASSERT_TRUE(eventually([&] { return transport_sends() == 2; }));
  // Re-posted when the timer fired: the next one is a whole period later.
  advance(milliseconds(999));
  EXPECT_EQ(transport_sends(), 2u);
  advance(milliseconds(1));
  ASSERT_TRUE(eventually([&] { return transport_sends() == 3; }));

  ASSERT_EQ(factory.peers.size(), 1u);
  std::lock_guard lock(transport->mutex);
  for (const auto& sent : transport->sent) {
    EXPECT_EQ(sent.message, *message);
    const auto* multicast =
        std::get_if<transport::SendDestination::Multicast>(&sent.destination.form);
    ASSERT_NE(multicast, nullptr);
    EXPECT_EQ(multicast->peers, factory.peers);
  }
}

TEST_F(RearmTest, AnnouncementThatWaitedLongerThanItsPeriodIsReArmedAtOnce) {
  const auto handler = start_handler();
  handler->send_command({SpdpAnnouncement{0, announcement(), kStart - seconds(5), {1, 0}}});
  // The zero-delay re-arm goes out without the clock moving; its own re-arm waits a period.
  ASSERT_TRUE(eventually([&] { return transport_sends() == 2; }));
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(transport_sends(), 2u);
}

TEST_F(RearmTest, LivelinessReArmsAfterItsIntervalUnlessTheIntervalIsZeroOrInfinite) {
  const auto handler = start_handler();
  for (const Duration interval : {Duration{}, kDurationMax}) {
    const auto before = liveliness_sent();
    handler->send_command({liveliness_of(kAutomaticLivelinessUpdate, interval)});
    ASSERT_TRUE(eventually([&] { return liveliness_sent() == before + 1; }));
    advance(milliseconds(10'000));
    EXPECT_EQ(liveliness_sent(), before + 1) << "not re-armed";
  }
  handler->send_command({liveliness_of(kAutomaticLivelinessUpdate, {1, 0})});
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 3; }));
  advance(milliseconds(999));
  EXPECT_EQ(liveliness_sent(), 3u);
  advance(milliseconds(1));
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 4; }));
}

TEST_F(RearmTest, LivelinessSendTimeCountsAgainstTheInterval) {
  // Each send takes 300 ms of the clock: the next one is due 700 ms after it ended.
  factory.wlp->during_send = [&] { clock.advance(milliseconds(300)); };
  const auto handler = start_handler();
  handler->send_command({liveliness_of(kAutomaticLivelinessUpdate, {1, 0})});
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 1; }));
  advance(milliseconds(699));
  EXPECT_EQ(liveliness_sent(), 1u);
  advance(milliseconds(1));
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 2; }));
}

TEST_F(RearmTest, CancelledLivelinessChainStopsAndANewOneTakesItsPlace) {
  const auto handler = start_handler();
  handler->send_command({liveliness_of(kAutomaticLivelinessUpdate, {1, 0})});
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 1; }));
  // Lets the execution arm its timer: the timer goes too, not only queued commands.
  std::this_thread::sleep_for(milliseconds(100));
  handler->cancel_periodic_liveliness(kAutomaticLivelinessUpdate);
  advance(milliseconds(3000));
  EXPECT_EQ(liveliness_sent(), 1u);
  handler->send_command({liveliness_of(kAutomaticLivelinessUpdate, {0, 500'000'000})});
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 2; }));
  advance(milliseconds(500));
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 3; }));
  advance(milliseconds(500));
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 4; }));
}

TEST_F(RearmTest, AutomaticAndManualLivelinessReArmApart) {
  {
    std::lock_guard lock(factory.wlp->mutex);
    factory.wlp->writers.push_back(
        {types::Guid{}, infrastructure::qos::LivelinessQosPolicyKind::ManualByParticipant, false});
  }
  const auto handler = start_handler();
  handler->send_command({liveliness_of(kAutomaticLivelinessUpdate, {1, 0})});
  handler->send_command({liveliness_of(kManualLivelinessUpdate, {1, 0})});
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 2; }));
  advance(milliseconds(1000));
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 4; }));
  advance(milliseconds(1000));
  ASSERT_TRUE(eventually([&] { return liveliness_sent() == 6; }));
}

// In a child, for its log: an announcement without message is logged and still re-armed, and a
// failing participant message is logged, both under the logics' targets.
TEST(SendingTaskLog, MissingAnnouncementAndFailedLivelinessAreLogged) {
  zorvane::test_support::TempDir dir;
  const auto r =
      zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
        common::init_logging();
        common::ManualClock clock{kStart, seconds(1'700'000'000)};
        common::ScopedClockOverride clock_override{clock};
        entities::participant::test_support::FakeLogicFactory factory;
        auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
        participant->init_logics(std::make_shared<zorvane::test_support::FakeTransport>(),
                                 infrastructure::PropertyQosPolicy{}, factory);
        factory.wlp->send_failure = RtpsError(RtpsErrorCode::NotSent, "no route");
        auto handler = SendingHandler::get_or_create(participant, 7410);
        handler->send_command({SpdpAnnouncement{0, nullptr, kStart - seconds(5), {1, 0}}});
        handler->send_command({liveliness_of(kAutomaticLivelinessUpdate)});
        // The announcement's zero-delay re-arm runs once more; the next waits for the clock.
        std::this_thread::sleep_for(milliseconds(1500));
        participant->request_stop();
        (void)handler->stop();
        // The timer thread reads the clock: it ends before the clock goes.
        participant->services()->timer_service()->stop();
        return std::string("done");
      });
  ASSERT_EQ(r.report, "done") << r.err;
  std::vector<std::string> spdp;
  std::vector<std::string> wlp;
  for (const auto& line : zorvane::test_support::parse_log_text(r.out)) {
    EXPECT_EQ(line.level, "ERROR") << line.message;
    if (line.target == "zorvane::rtps::logic::spdp_logic") spdp.push_back(line.message);
    if (line.target == "zorvane::rtps::logic::wlp_logic") wlp.push_back(line.message);
  }
  EXPECT_EQ(spdp, (std::vector<std::string>(2, "spdp message is not set"))) << r.out;
  EXPECT_EQ(wlp,
            (std::vector<std::string>{"Failed to send liveliness: " +
                                      RtpsError(RtpsErrorCode::NotSent, "no route").to_string()}))
      << r.out;
}

}  // namespace
}  // namespace zorvane::rtps::task
