/*
 * Runs the user-traffic listening loop against loopback sockets and a shared-memory ring, and
 * checks what it hands on and what makes it end. A Recorder takes the place of the processing
 * call, while the fixture supplies the participant, whose stop flag the loop reads, and the cell
 * in which the loop publishes its waker. Where a test needs the loop to be running, it polls that
 * cell before going on. The end of a loop is seen from outside through a weak reference to the
 * listener, which expires once the loop has let go of it.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/logic/user_traffic.hpp"
#include "rtps/task/listening_test_util.hpp"
#include "rtps/task/user_traffic/user_traffic_listening.hpp"
#include "rtps/transport/shm/ring_buffer.hpp"
#include "rtps/transport/shm/shm_listener.hpp"
#include "rtps/transport/shm/shm_segment.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_sender.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::task::user_traffic_testing {
namespace {

using namespace std::chrono_literals;
using entities::participant::RtpsParticipant;
using transport::TransportListener;
using transport::udp::UDPListener;
using user_traffic::ProcessUserTraffic;
using utils::threads::WakerCell;
using Clock = std::chrono::steady_clock;
using listening_testing::eventually;
using listening_testing::unicast_listener;

struct Processed {
  std::vector<std::uint8_t> bytes;
  common::SocketAddress source;
  types::GuidPrefix prefix;
};

// Stands in for the user logic's dispatch: records what the loop hands it.
class Recorder {
 public:
  // The returned function captures `this`, so the recorder has to outlive the thread that calls
  // it.
  ProcessUserTraffic process() {
    return [this](const logic::UserTrafficProcessor& processor, const serialize::SharedBytes& bytes,
                  const common::SocketAddress& source) {
      // The bytes are copied into the record, so a later comparison does not depend on how long
      // the receive buffer lives.
      const auto view = bytes.view();
      {
        // The lock ends before `on_message` runs. That callback may block, or call `seen()`
        // itself, and with this non-recursive mutex still held either would hang the test.
        std::lock_guard lock(mutex_);
        seen_.push_back({{view.begin(), view.end()}, source, processor.guid_prefix});
      }
      if (on_message) on_message();
    };
  }
  std::vector<Processed> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Runs inside each call, on the listening thread.
  std::function<void()> on_message;

  // Holds the first message inside processing until `release_first`; the answer is ready once
  // it is held.
  std::future<void> hold_first() {
    // `first` lives inside the stored callable and turns false on the first call, so later
    // messages pass straight through. Without it the second message would set `entered_` again,
    // which throws. Set this up before the thread starts, because `on_message` is read there
    // without a lock. It works once per recorder, as a promise gives out its future only once.
    on_message = [this, first = true]() mutable {
      if (!std::exchange(first, false)) return;
      entered_.set_value();
      released_.wait();
    };
    return entered_.get_future();
  }
  // Needed after each `hold_first`, or the listening thread stays blocked in `released_.wait()`. A
  // second call would throw, since the promise is already satisfied.
  void release_first() { release_.set_value(); }

 private:
  mutable std::mutex mutex_;
  std::vector<Processed> seen_;
  std::promise<void> entered_;
  std::promise<void> release_;
  // Declared after `release_`, because members are initialised in order of declaration and this
  // one takes its future from that promise.
  std::shared_future<void> released_ = release_.get_future().share();
};

class UserTrafficThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = transport::udp::UdpSender::create("127.0.0.1", "127.0.0.1", 1);
    ASSERT_TRUE(made) << made.error().to_string();
    sender = std::make_unique<transport::udp::UdpSender>(std::move(*made));
  }
  void TearDown() override {
    // Reads the prefix through `participant`, so a test that drops the participant must put
    // another in its place before it ends.
    utils::threads::ThreadRegistry::remove_participant(participant->guid_prefix());
  }

  // The processor does not keep the participant alive: a loop given one whose participant has been
  // reset reports it as dropped. `user_logic` can stay null because the recorder reads nothing but
  // the prefix.
  logic::UserTrafficProcessor processor() const {
    return {.participant = participant,
            .user_logic = nullptr,
            .waker_cell = waker,
            .guid_prefix = participant->guid_prefix()};
  }
  void send(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(sender->send_to(common::SocketAddressV4{{127, 0, 0, 1}, port}, bytes));
  }
  std::vector<std::string> registered_names() const {
    std::vector<std::string> names;
    for (const auto& thread : utils::threads::ThreadRegistry::threads(participant->guid_prefix())) {
      names.push_back(thread.name);
    }
    return names;
  }
  // A fresh participant and cell, for a case that needs a stop flag still clear.
  void renew() {
    // The old entry has to go first, as its prefix is reached through the participant replaced on
    // the next line. The cell is replaced too: with the old one, waiting for a non-null waker
    // could succeed on the previous thread's waker.
    utils::threads::ThreadRegistry::remove_participant(participant->guid_prefix());
    participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
    waker = std::make_shared<WakerCell>();
  }

  std::shared_ptr<RtpsParticipant> participant =
      RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
  std::shared_ptr<WakerCell> waker = std::make_shared<WakerCell>();
  std::unique_ptr<transport::udp::UdpSender> sender;
  Recorder recorder;
};

TEST_F(UserTrafficThreadTest, DatagramsOnTheUserPortReachProcessingInOrderFromTheirSource) {
  auto listener = unicast_listener();
  ASSERT_NE(listener.port, 0);
  auto thread = user_traffic::start_user_traffic_listening(std::move(listener.listener),
                                                           processor(), recorder.process());
  // The waker appears only once the new thread is in its loop, so the registered name is checked
  // after this wait.
  ASSERT_TRUE(eventually([&] { return waker->get() != nullptr; }));
  EXPECT_EQ(registered_names(), std::vector<std::string>{"user_traffic_unicast_listening"});

  // Neither array is a complete RTPS message, the first having 8 bytes where a header takes 20.
  // Both must still arrive byte for byte, as the loop passes datagrams on without judging their
  // content.
  const std::vector<std::uint8_t> first{'R', 'T', 'P', 'S', 2, 5, 1, 15};
  const std::vector<std::uint8_t> second{0xde, 0xad};
  send(listener.port, first);
  send(listener.port, second);
  ASSERT_TRUE(eventually([&] { return recorder.seen().size() == 2; }));
  const auto seen = recorder.seen();
  // The source the loop reports is the address the sender's socket is bound to, not the port the
  // datagram was sent to.
  const common::SocketAddress from = common::SocketAddressV4{{127, 0, 0, 1}, sender->local_port()};
  EXPECT_EQ(seen[0].bytes, first);
  EXPECT_EQ(seen[1].bytes, second);
  for (const auto& message : seen) {
    EXPECT_EQ(message.source, from);
    EXPECT_EQ(message.prefix, participant->guid_prefix());
  }

  // The participant's flag and a wake end it; the listener goes with the thread.
  participant->request_stop();
  (void)waker->wake();
  EXPECT_TRUE(eventually([&] { return listener.view.expired(); }));
  EXPECT_TRUE(eventually([&] { return registered_names().empty(); }));
  // Stopping is expected to succeed even though the loop has already ended by itself.
  EXPECT_TRUE(thread->stop());
}

// Work kept for the end of the receive batch runs once the datagrams that waited on the socket
// are handled, once for all of them, and again after the next datagram; an answer kept with it
// waits for a few of those datagrams only. The datagrams that waited are known as a burst.
TEST_F(UserTrafficThreadTest, WorkKeptForTheBatchEndRunsOnceTheWaitingDatagramsAreHandled) {
  using Stage = entities::ports::ReceiveBatch::Stage;
  auto listener = unicast_listener();
  ASSERT_NE(listener.port, 0);
  std::promise<void> entered;
  std::promise<void> release;
  // Built from `release` before the callback is set, so that the callback can wait on it while the
  // test body keeps the promise.
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::size_t> ends;     // how many datagrams were handled at each end
  std::vector<std::size_t> answers;  // and when the answers went
  std::vector<bool> bursts;          // per datagram, whether it was seen as part of a burst
  // Touched on the listening thread alone once the loop runs, so it needs no lock.
  bool first = true;
  // Each datagram defers both pieces of work again, under the address of the vector they fill. The
  // same address marks the same work, which is why five datagrams leave one entry in `ends` and
  // not five. Both are deferred before the first call blocks, so the held datagram counts as part
  // of the batch.
  recorder.on_message = [&] {
    {
      std::lock_guard lock(mutex);
      bursts.push_back(entities::ports::ReceiveBatch::in_burst());
    }
    (void)entities::ports::ReceiveBatch::defer(
        &ends,
        [&] {
          std::lock_guard lock(mutex);
          // Takes the recorder's lock while holding `mutex`. The reverse order does not occur,
          // since the recorder drops its own lock before it calls `on_message`, so the two cannot
          // deadlock.
          ends.push_back(recorder.seen().size());
        },
        Stage::Listener);
    (void)entities::ports::ReceiveBatch::defer(&answers, [&] {
      std::lock_guard lock(mutex);
      answers.push_back(recorder.seen().size());
    });
    if (!std::exchange(first, false)) return;
    entered.set_value();
    released.wait();
  };
  const auto ends_seen = [&] {
    std::lock_guard lock(mutex);
    return ends;
  };
  const auto answers_seen = [&] {
    std::lock_guard lock(mutex);
    return answers;
  };
  auto thread = user_traffic::start_user_traffic_listening(std::move(listener.listener),
                                                           processor(), recorder.process());
  ASSERT_TRUE(eventually([&] { return waker->get() != nullptr; }));
  send(listener.port, {1});
  // The thread is now inside the first datagram, so the four sent next must queue on the socket
  // and be found waiting.
  entered.get_future().wait();
  for (std::uint8_t n = 2; n <= 5; ++n) send(listener.port, {n});
  release.set_value();
  ASSERT_TRUE(eventually([&] { return !ends_seen().empty(); }));
  EXPECT_EQ(ends_seen(), (std::vector<std::size_t>{5}));
  // With a hold of 3, for example, the answers would go after datagram 3 and again at the end,
  // after datagram 5, giving {3, 5}. A hold of 5 or more would leave no early run to tell from the
  // one at the end, hence the assertion below.
  const auto hold = static_cast<std::size_t>(entities::ports::ReceiveBatch::kAnswerDatagrams);
  ASSERT_LT(hold, 5u);
  // Read without a wait of its own, so it holds only if the last answers go before the
  // Listener-stage work that the test has just waited for.
  EXPECT_EQ(answers_seen(), (std::vector<std::size_t>{hold, 5}));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(bursts.size(), 5u);
    // The first may have found the thread asleep or not; the others were waiting.
    EXPECT_EQ(std::vector<bool>(bursts.begin() + 1, bursts.end()), std::vector<bool>(4, true));
  }
  // Sent when nothing else is waiting, so this datagram forms a batch of its own and adds a 6 to
  // both lists.
  send(listener.port, {6});
  ASSERT_TRUE(eventually([&] { return ends_seen().size() == 2; }));
  EXPECT_EQ(ends_seen(), (std::vector<std::size_t>{5, 6}));
  EXPECT_EQ(answers_seen(), (std::vector<std::size_t>{hold, 5, 6}));

  // The callback refers to locals of this test, so the thread has to be finished before they go
  // out of scope.
  participant->request_stop();
  (void)waker->wake();
  EXPECT_TRUE(thread->stop());
}

// Without traffic the receive's time-out alone makes the loop read the flag; a wake makes it read
// the flag at once.
TEST_F(UserTrafficThreadTest, StopFlagIsSeenAfterThePollTimeOutAndAtOnceWhenWoken) {
  {
    auto listener = unicast_listener();
    auto thread = user_traffic::start_user_traffic_listening(std::move(listener.listener),
                                                             processor(), recorder.process());
    ASSERT_TRUE(eventually([&] { return waker->get() != nullptr; }));
    // No wake follows, so the loop can notice the flag only when its receive times out. The bound
    // of one second leaves plenty of room above a single 100 ms wait.
    participant->request_stop();
    const auto set_at = Clock::now();
    ASSERT_TRUE(eventually([&] { return listener.view.expired(); }, 2s));
    EXPECT_LT(Clock::now() - set_at, 1s);
  }
  // Set 30 ms into a 100 ms wait: woken, the thread ends well before the wait would. The best
  // of three tries, against a machine that stalls a thread once.
  auto best = Clock::duration::max();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The flag set in the previous round stays set, and a loop started with it would end at once
    // and leave nothing to measure.
    renew();
    auto listener = unicast_listener();
    auto thread = user_traffic::start_user_traffic_listening(std::move(listener.listener),
                                                             processor(), recorder.process());
    ASSERT_TRUE(eventually([&] { return waker->get() != nullptr; }));
    std::this_thread::sleep_for(30ms);
    participant->request_stop();
    const auto set_at = Clock::now();
    (void)waker->wake();
    ASSERT_TRUE(eventually([&] { return listener.view.expired(); }, 2s));
    best = std::min(best, Clock::now() - set_at);
  }
  // About 70 ms of the wait remain when the flag is set, so an end within 50 ms must come from the
  // wake and not from the time-out.
  EXPECT_LT(best, 50ms);
  EXPECT_TRUE(recorder.seen().empty());
}

// The flag is read again before each datagram: what is still queued stays unprocessed.
TEST_F(UserTrafficThreadTest, StopFlagSetWhileDatagramsWaitLeavesTheRestUnprocessed) {
  auto entered = recorder.hold_first();
  auto listener = unicast_listener();
  auto thread = user_traffic::start_user_traffic_listening(std::move(listener.listener),
                                                           processor(), recorder.process());
  for (std::uint8_t i = 0; i < 3; ++i) send(listener.port, {i});
  ASSERT_EQ(entered.wait_for(5s), std::future_status::ready);
  // Set while the thread is held inside the first message, so the flag is certain to be up when
  // the loop turns to the second. No wake is needed, as the thread is not waiting on the socket.
  participant->request_stop();
  recorder.release_first();
  EXPECT_TRUE(eventually([&] { return listener.view.expired(); }));
  // The listener is gone by now, so the count is final: one of the three datagrams was processed.
  EXPECT_EQ(recorder.seen().size(), 1u);
}

TEST_F(UserTrafficThreadTest, ParticipantAlreadyDroppedEndsTheLoopWithoutProcessing) {
  auto listener = unicast_listener();
  // Queued before the loop starts, so the empty recorder at the end means that a waiting datagram
  // was left alone, not that none had come.
  send(listener.port, {1, 2, 3});
  // Taken before the reset, because `processor()` dereferences the participant.
  const logic::UserTrafficProcessor orphan = processor();
  participant.reset();
  // Called directly on the test's own thread, so its result can be examined without a stop flag or
  // a wake.
  const auto result = user_traffic::run_user_traffic_loop(std::move(listener.listener), orphan,
                                                          nullptr, recorder.process());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            transport::IoError(transport::IoErrorKind::Other, "Participant already dropped"));
  EXPECT_TRUE(recorder.seen().empty());
  // The waker was published before: the shut-down can always wake the thread.
  EXPECT_NE(waker->get(), nullptr);
  EXPECT_TRUE(listener.view.expired());
  // `TearDown` dereferences the participant, so an empty pointer must not be left behind.
  participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
}

TEST_F(UserTrafficThreadTest, AStreamListenerIsAFatalFault) {
  // The statement runs in a child process, so the abort does not end the test run. The text is
  // matched as a pattern against what the child writes to its error stream.
  EXPECT_DEATH(
      (void)user_traffic::run_user_traffic_loop(TransportListener{TransportListener::Tcp{}},
                                                processor(), nullptr, recorder.process()),
      "internal error: entered unreachable code: Stream is handled by the stream "
      "unicast listening task");
}

// The shared-memory form: the ring of a segment of this test alone, read with a UDP socket.
class UserTrafficShmTest : public UserTrafficThreadTest {
 protected:
  void SetUp() override {
    UserTrafficThreadTest::SetUp();
    ring_listener = std::make_shared<transport::shm::ShmListener>(0, segment, 65536);
    ASSERT_TRUE(ring_listener->has_reader());
    // Port 0 lets the system choose a free port, which is then read back for `send`.
    auto socket = transport::udp::UDPListener::new_unicast(0);
    ASSERT_TRUE(socket);
    port = socket->port();
    ring_listener->set_socket(std::make_shared<UDPListener>(std::move(*socket)));
    // A second mapping of the same segment, through which the test writes while the listener reads
    // from its own.
    auto mapped = transport::shm::ShmSegment::create_or_open(segment, 65536, false);
    ASSERT_TRUE(mapped);
    writer_side.emplace(std::move(*mapped));
  }
  void TearDown() override {
    // The mapping is released before the name is unlinked. Unlinking matters because a
    // shared-memory name outlives the process that made it.
    writer_side.reset();
    ::shm_unlink(("/" + segment).c_str());
    UserTrafficThreadTest::TearDown();
  }
  void write_record(const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(transport::shm::RingBufferWriter(writer_side->ring()).write(bytes));
  }
  // Gives the fixture's only reference away, so that `view` expires when the loop drops the
  // listener. It can be called once per test, since `ring_listener` is null afterwards.
  std::unique_ptr<utils::threads::InternalThread> start() {
    // The weak reference has to be taken before the move below empties `ring_listener`.
    std::weak_ptr<transport::shm::ShmListener> held = ring_listener;
    view = held;
    return user_traffic::start_user_traffic_listening(
        TransportListener{TransportListener::Shm{std::move(ring_listener)}}, processor(),
        recorder.process());
  }

  // The process id keeps test processes that run at the same time from sharing a ring.
  const std::string segment = "zorvane_test_user_ring_" + std::to_string(::getpid());
  std::shared_ptr<transport::shm::ShmListener> ring_listener;
  std::weak_ptr<transport::shm::ShmListener> view;
  std::optional<transport::shm::ShmSegment> writer_side;
  std::uint16_t port = 0;
};

TEST_F(UserTrafficShmTest, RingRecordsAndDatagramsBothReachProcessing) {
  auto thread = start();
  ASSERT_TRUE(eventually([&] { return waker->get() != nullptr; }));
  const std::vector<std::uint8_t> first{'R', 'T', 'P', 'S', 1};
  const std::vector<std::uint8_t> second{'R', 'T', 'P', 'S', 2};
  write_record(first);
  send(port, {7, 7});
  write_record(second);
  ASSERT_TRUE(eventually([&] { return recorder.seen().size() == 3; }));
  // The ring and the socket are separate sources with no fixed order between them, so records are
  // sorted out by source and order is checked within the ring alone. Three messages with two from
  // the ring leave exactly one datagram.
  std::vector<std::vector<std::uint8_t>> from_ring;
  for (const auto& message : recorder.seen()) {
    if (message.source == common::SocketAddress(transport::shm::kRingRecordSource)) {
      from_ring.push_back(message.bytes);
    } else {
      EXPECT_EQ(message.bytes, (std::vector<std::uint8_t>{7, 7}));
    }
  }
  EXPECT_EQ(from_ring, (std::vector{first, second}));
  participant->request_stop();
  EXPECT_TRUE(eventually([&] { return view.expired(); }));
  EXPECT_TRUE(thread->stop());
}

// The flag is read before each ring record too.
TEST_F(UserTrafficShmTest, StopFlagSetWhileRecordsWaitLeavesTheRestUnprocessed) {
  auto entered = recorder.hold_first();
  auto thread = start();
  ASSERT_TRUE(eventually([&] { return waker->get() != nullptr; }));
  // The first record is held in processing while the other two stay in the ring, so only the check
  // before each record can keep them from being processed.
  for (std::uint8_t i = 0; i < 3; ++i) write_record({i});
  ASSERT_EQ(entered.wait_for(5s), std::future_status::ready);
  participant->request_stop();
  recorder.release_first();
  EXPECT_TRUE(eventually([&] { return view.expired(); }));
  EXPECT_EQ(recorder.seen().size(), 1u);
}

}  // namespace
}  // namespace zorvane::rtps::task::user_traffic_testing
