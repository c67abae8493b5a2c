// The periodic participant messages of the writer-liveliness logic as the sending task and the
// timer service run them, timed by a manual clock: one chain per liveliness kind, at 2/3 of
// the shortest lease of that kind, following the registered writers.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "builtin/topic/participant_message_data.hpp"
#include "common/clock.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/writer/reader_proxy.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/wlp_logic.hpp"
#include "sending_test_util.hpp"

namespace zorvane::rtps::task {
namespace {

using namespace test_support;
using entities::participant::test_support::FakeLogicFactory;
using entities::participant::test_support::FakeUserLogic;
using infrastructure::qos::LivelinessQosPolicyKind;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr MonotonicInstant kChainStart = seconds(5000);

// Records the kind of each participant message handed over for sending.
struct MessageKindLog final : FakeUserLogic {
  RtpsResult<void> send_new_change_locked(entities::writer::RtpsWriter& writer,
                                          entities::writer::WriterHistoryCache& cache) override {
    if (!cache.changes().empty()) {
      const auto& change = cache.changes().rbegin()->second;
      if (auto message = ParticipantMessageData::from_bytes(change->data_payload.bytes())) {
        std::lock_guard lock(kinds_mutex);
        kinds.push_back(message->kind);
      }
    }
    return FakeUserLogic::send_new_change_locked(writer, cache);
  }
  std::size_t count(const ParticipantMessageDataKind& kind) {
    std::lock_guard lock(kinds_mutex);
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
  }
  std::size_t total() {
    std::lock_guard lock(kinds_mutex);
    return kinds.size();
  }

  std::mutex kinds_mutex;
  std::vector<ParticipantMessageDataKind> kinds;
};

struct RealWlpFactory final : FakeLogicFactory {
  std::shared_ptr<entities::ports::UserLogic> make_user_logic(
      const std::shared_ptr<RtpsParticipant>&,
      const std::shared_ptr<transport::TransportPlugin>&) override {
    user = log;
    return log;
  }
  std::shared_ptr<entities::ports::WlpLogic> make_wlp_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    return real_wlp = std::make_shared<logic::WlpLogic>(participant, transport);
  }

  std::shared_ptr<MessageKindLog> log = std::make_shared<MessageKindLog>();
  std::shared_ptr<logic::WlpLogic> real_wlp;
};

class LivelinessChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
    participant->init_logics(std::make_shared<zorvane::test_support::FakeTransport>(), {}, factory);
    handler = SendingHandler::get_or_create(participant, 7410);
    // A remote participant-message reader, so that every message is handed over.
    types::GuidPrefix peer{};
    peer[0] = 0x61;
    participant->builtin_endpoints()
        .pair(builtin::BuiltinEndpoints::kParticipantMessages)
        .writer->matched_reader_add(entities::writer::ReaderProxy::for_builtin_reader(
            types::Guid{peer, builtin::kParticipantMessageReaderId}, {}, {}, {0, 0}));
  }
  void TearDown() override {
    participant->request_stop();
    factory.real_wlp->stop();
    (void)handler->stop();
    SendingHandler::remove(participant->guid());
    if (auto timers = utils::timer::TimerHandler::find(participant->guid_prefix())) timers->stop();
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }

  types::Guid writer_guid(std::uint8_t key) {
    return types::Guid{participant->guid_prefix(), types::EntityId{{0, 0, key}, {0x02}}};
  }
  void add(std::uint8_t key, LivelinessQosPolicyKind kind, std::int32_t lease_seconds) {
    ASSERT_TRUE(
        factory.real_wlp->register_local_writer(writer_guid(key), kind, {lease_seconds, 0}));
  }
  // Lets the last execution arm its timer, moves the clock and lets due timers fire.
  void advance(milliseconds step) {
    std::this_thread::sleep_for(milliseconds(100));
    clock.advance(step);
    utils::timer::TimerHandler::find(participant->guid_prefix())
        ->remove(utils::timer::TimerKey::thread_monitor());
    std::this_thread::sleep_for(milliseconds(150));
  }
  std::size_t sent() { return factory.log->total(); }
  // The next message comes after `period_ms` (rounded up to whole milliseconds), not before.
  void expect_period(std::int64_t period_ms) {
    const std::size_t before = sent();
    advance(milliseconds(period_ms - 1));
    EXPECT_EQ(sent(), before) << "early, for a period of " << period_ms << " ms";
    advance(milliseconds(1));
    EXPECT_TRUE(eventually([&] { return sent() == before + 1; }))
        << "missing, for a period of " << period_ms << " ms";
  }

  // In force before the participant is made; every thread reading it ends in TearDown.
  common::ManualClock clock{kChainStart, seconds(1'700'000'000)};
  common::ScopedClockOverride clock_override{clock};
  RealWlpFactory factory;
  std::shared_ptr<RtpsParticipant> participant;
  std::shared_ptr<SendingHandler> handler;
};

TEST_F(LivelinessChainTest, PeriodFollowsTheShortestLeaseOfTheRegisteredWriters) {
  add(1, LivelinessQosPolicyKind::Automatic, 10);
  ASSERT_TRUE(eventually([&] { return sent() == 1; }));
  expect_period(6667);

  // A shorter lease re-times the chain at once; the old chain does not go on beside it.
  add(2, LivelinessQosPolicyKind::Automatic, 4);
  ASSERT_TRUE(eventually([&] { return sent() == 3; }));
  for (int i = 0; i < 3; ++i) expect_period(2667);

  ASSERT_TRUE(factory.real_wlp->unregister_local_writer(writer_guid(2)));
  ASSERT_TRUE(eventually([&] { return sent() == 7; }));
  expect_period(6667);

  ASSERT_TRUE(factory.real_wlp->unregister_local_writer(writer_guid(1)));
  advance(milliseconds(20'000));
  EXPECT_EQ(sent(), 8u);
  EXPECT_EQ(factory.log->count(kAutomaticLivelinessUpdate), 8u);
}

TEST_F(LivelinessChainTest, AutomaticAndManualByParticipantChainsRunSideBySide) {
  add(1, LivelinessQosPolicyKind::Automatic, 3);            // every 2 s
  add(2, LivelinessQosPolicyKind::ManualByParticipant, 6);  // every 4 s
  ASSERT_TRUE(eventually([&] { return sent() == 2; }));
  for (int i = 0; i < 4; ++i) advance(milliseconds(2000));
  EXPECT_TRUE(eventually([&] { return factory.log->count(kAutomaticLivelinessUpdate) == 5; }));
  EXPECT_TRUE(eventually([&] { return factory.log->count(kManualLivelinessUpdate) == 3; }));
}

}  // namespace
}  // namespace zorvane::rtps::task
