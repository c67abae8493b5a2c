/*
 * Runs the discovery listening threads on real UDP sockets on the loopback address and checks how
 * they start, serve datagrams and end. A test builds a listener, moves it into
 * start_discovery_listening() and then watches from outside: through the recording handlers, the
 * waker cells, the thread registry and a weak view that expires once the listener is destroyed. As
 * the threads run on their own time, most effects are awaited with eventually() instead of being
 * checked at once. Two tests call a task's run() directly to see its error or its fatal exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rtps/task/discovery/discovery_test_util.hpp"
#include "rtps/task/discovery_traffic/discovery_listening.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"
#include "rtps/task/listening_test_util.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_sender.hpp"
#include "utils/threads/thread_registry.hpp"

namespace zorvane::rtps::task::discovery_testing {
namespace {

using namespace std::chrono_literals;
using discovery_traffic::DiscoveryListeningSetup;
using discovery_traffic::DiscoveryListeningThreads;
using discovery_traffic::start_discovery_listening;
using listening_testing::eventually;
using listening_testing::handed;
using listening_testing::HandedListener;
using listening_testing::unicast_listener;
using transport::TransportListener;
using transport::udp::UDPListener;
using utils::threads::WakerCell;

// Port 0 lets the system choose a free port, so tests do not compete for a fixed one; the port
// actually bound is read from the result.
HandedListener multicast_listener() {
  return handed(UDPListener::new_multicast(0, std::vector<std::string>{"127.0.0.1"}));
}

std::vector<std::string> registered_names() {
  std::vector<std::string> names;
  for (const auto& thread : utils::threads::ThreadRegistry::threads(kOwnPrefix)) {
    names.push_back(thread.name);
  }
  // The two threads register in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// The handlers and waker cells are shared between the test and the threads. setup() hands out the
// pointers held at that moment, so a test that replaces them must do so before it calls setup().
class DiscoveryThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = transport::udp::UdpSender::create("127.0.0.1", "127.0.0.1", 1);
    ASSERT_TRUE(made) << made.error().to_string();
    sender = std::make_unique<transport::udp::UdpSender>(std::move(*made));
  }
  // The registry outlives a test and is keyed by the prefix, which all tests here share. An entry
  // left behind would show up in the names read by a later test.
  void TearDown() override { utils::threads::ThreadRegistry::remove_participant(kOwnPrefix); }

  DiscoveryListeningSetup setup() const {
    return {.handlers = handlers,
            .guid_prefix = kOwnPrefix,
            .domain_id = 0,
            .multicast_waker = multicast_waker,
            .unicast_waker = unicast_waker};
  }
  void send(std::uint16_t port, const messages::RtpsMessage& message) {
    const auto bytes = wire(message);
    // A failed ASSERT leaves only this helper; the calling test goes on and fails later, when the
    // datagram does not arrive.
    ASSERT_TRUE(sender->send_to(common::SocketAddressV4{{127, 0, 0, 1}, port}, bytes.view()));
  }
  void stop_both() {
    // Both flags are set before either wake-up. A loop woken first could read the old value and go
    // back to waiting until its poll times out.
    handlers->spdp_->stop = true;
    handlers->stop = true;
    (void)multicast_waker->wake();
    (void)unicast_waker->wake();
  }

  std::shared_ptr<FakeDiscovery> handlers = std::make_shared<FakeDiscovery>();
  std::shared_ptr<WakerCell> multicast_waker = std::make_shared<WakerCell>();
  std::shared_ptr<WakerCell> unicast_waker = std::make_shared<WakerCell>();
  std::unique_ptr<transport::udp::UdpSender> sender;
};

TEST_F(DiscoveryThreadsTest, EachThreadServesItsSocketUntilTheStopFlag) {
  auto multicast = multicast_listener();
  auto unicast = unicast_listener();
  ASSERT_NE(multicast.port, 0);
  ASSERT_NE(unicast.port, 0);
  DiscoveryListeningThreads threads = start_discovery_listening(
      setup(), std::move(multicast.listener), std::move(unicast.listener));
  ASSERT_TRUE(threads.multicast && threads.unicast);
  // The loops publish their wake-up events themselves, so filled cells show that both are running
  // and that a later wake() has an event to signal.
  ASSERT_TRUE(eventually([&] { return multicast_waker->get() && unicast_waker->get(); }));
  EXPECT_EQ(registered_names(), (std::vector<std::string>{"discovery_traffic_multicast_listening",
                                                          "discovery_traffic_unicast_listening"}));

  // A stop flag that cannot be read through the SPDP logic does not stop the multicast thread.
  handlers->spdp_->participant_gone = true;
  send(multicast.port, spdp_message(participant_guid(kRemotePrefix)));
  send(unicast.port, message_from(kRemotePrefix, {heartbeat(kPublicationsWriter)}));
  ASSERT_TRUE(eventually([&] {
    return handlers->spdp_->events().size() == 1 && handlers->sedp_->calls().size() == 1;
  }));
  // Compared field by field because the source is the sending socket's own port, not the one in
  // kSource.
  const SpdpEvent event = handlers->spdp_->events()[0];
  EXPECT_EQ(event.guid, participant_guid(kRemotePrefix));
  EXPECT_EQ(event.header_prefix, kRemotePrefix);
  EXPECT_EQ(event.source,
            common::SocketAddress(common::SocketAddressV4{{127, 0, 0, 1}, sender->local_port()}));

  // The multicast thread ignores a flag it cannot read, so reading has to work again before the
  // stop is requested.
  handlers->spdp_->participant_gone = false;
  stop_both();
  // Ended by the flag alone: the listeners go with the threads, which leave the registry.
  EXPECT_TRUE(eventually([&] { return multicast.view.expired() && unicast.view.expired(); }));
  EXPECT_TRUE(eventually([] { return registered_names().empty(); }));
  // Both threads have already ended here; stopping an ended thread still has to succeed.
  EXPECT_TRUE(threads.multicast->stop());
  EXPECT_TRUE(threads.unicast->stop());
}

// The flag is read again before each datagram: what is still queued stays unread.
TEST_F(DiscoveryThreadsTest, StopFlagSetWhileDatagramsWaitEndsTheThreadBeforeTheNext) {
  for (const bool on_multicast : {true, false}) {
    SCOPED_TRACE(on_multicast ? "multicast" : "unicast");
    // Each round needs fresh objects, since the previous one left its stop flag set and its event
    // recorded.
    handlers = std::make_shared<FakeDiscovery>();
    multicast_waker = std::make_shared<WakerCell>();
    unicast_waker = std::make_shared<WakerCell>();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the listening thread inside its first handler call, so the other datagrams wait while
    // the flag is set. Unicast SPDP data reaches the same handler, so one callback serves both
    // rounds.
    handlers->spdp_->on_event = [&, first = true]() mutable {
      // std::exchange returns the old value, so only the first call passes. A second set_value()
      // on the promise would throw.
      if (!std::exchange(first, false)) return;
      entered.set_value();
      released.wait();
    };
    auto listener = on_multicast ? multicast_listener() : unicast_listener();
    ASSERT_NE(listener.port, 0);
    DiscoveryListeningThreads threads =
        on_multicast
            ? start_discovery_listening(setup(), std::move(listener.listener), std::nullopt)
            : start_discovery_listening(setup(), std::nullopt, std::move(listener.listener));
    for (std::uint8_t i = 0; i < 3; ++i) {
      send(listener.port, spdp_message(participant_guid(kRemotePrefix)));
    }
    // From here on the thread is known to be inside the handler and cannot read the flag until it
    // is released.
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    if (on_multicast) {
      handlers->spdp_->stop = true;
    } else {
      handlers->stop = true;
    }
    // Must come after the flag is set; the other way round, the loop could take the second
    // datagram first.
    release.set_value();
    EXPECT_TRUE(eventually([&] { return listener.view.expired(); }));
    // Three datagrams were sent and only the one in progress was handled.
    EXPECT_EQ(handlers->spdp_->events().size(), 1u);
  }
}

// The loop waits on the event the cell holds, also one published there before it started, so
// each signal makes it read the stop flag at once rather than after its poll's time-out.
TEST_F(DiscoveryThreadsTest, ASignalOfTheCellsEventEndsTheWaitAtOnce) {
  auto existing = utils::threads::WakeupEvent::create();
  ASSERT_TRUE(existing);
  // Placed in the cell before the thread starts, so the loop has to adopt this event and not put
  // in one of its own.
  ASSERT_TRUE(unicast_waker->set(*existing));
  auto listener = unicast_listener();
  DiscoveryListeningThreads threads =
      start_discovery_listening(setup(), std::nullopt, std::move(listener.listener));
  // The first read of the flag shows that the loop is running, so the count taken below does not
  // include its start.
  ASSERT_TRUE(eventually([&] { return handlers->stop_reads.load() >= 1; }));
  EXPECT_EQ(unicast_waker->get(), *existing);

  // Thirty signals over 300 ms: timed-out polls alone would read the flag three or four times.
  const int before = handlers->stop_reads.load();
  for (int i = 0; i < 30; ++i) {
    ASSERT_FALSE((*existing)->signal());
    std::this_thread::sleep_for(10ms);
  }
  // Signals that arrive close together may be seen as one, so fewer than thirty reads are
  // accepted. Twelve is still well above the four that time-outs could explain.
  EXPECT_GE(handlers->stop_reads.load() - before, 12);

  // The handle's own stop request also wakes and ends the thread, the flag still clear.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(threads.unicast->stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // Checked without eventually(): when stop() returns, the thread must already have let go of its
  // listener.
  EXPECT_TRUE(listener.view.expired());
}

TEST_F(DiscoveryThreadsTest, NoListenerStartsNoThread) {
  DiscoveryListeningThreads none = start_discovery_listening(setup(), std::nullopt, std::nullopt);
  EXPECT_FALSE(none.multicast || none.unicast);
}

TEST_F(DiscoveryThreadsTest, UnicastLoopEndsAtOnceWhenTheParticipantIsGone) {
  // Set before run(), which executes on the test's own thread and so has to return by itself.
  handlers->participant_gone = true;
  const discovery_traffic::DiscoveryUnicastListeningTask task{
      .context = {.handlers = handlers, .waker_cell = unicast_waker, .guid_prefix = kOwnPrefix}};
  auto listener = unicast_listener();
  const auto result = task.run(std::move(listener.listener));
  ASSERT_FALSE(result);
  // The RTPS error comes out as an I/O error of kind Other that keeps only the message text.
  EXPECT_EQ(result.error(),
            transport::IoError(transport::IoErrorKind::Other, "Participant already dropped"));
  // The cell is filled although the loop ended at once, so the event is published before the
  // participant's state ends the run.
  EXPECT_TRUE(unicast_waker->get());
}

// gtest runs suites whose names end in DeathTest before the others, which keeps these child
// processes ahead of the tests that start threads.
TEST(DiscoveryThreadsDeathTest, ListenersOtherThanUdpAndAMissingSpdpLogicAreFatal) {
  auto handlers = std::make_shared<FakeDiscovery>();
  const discovery_traffic::DiscoveryMulticastListeningTask multicast{
      .context = {.handlers = handlers,
                  .waker_cell = std::make_shared<WakerCell>(),
                  .guid_prefix = kOwnPrefix}};
  const discovery_traffic::DiscoveryUnicastListeningTask unicast{
      .context = {.handlers = handlers,
                  .waker_cell = std::make_shared<WakerCell>(),
                  .guid_prefix = kOwnPrefix}};
  const TransportListener shm{TransportListener::Shm{}};
  const TransportListener stream{TransportListener::Tcp{}};
  // Each task gets a listener kind it does not serve, and the two messages differ, so each pattern
  // also shows which check ended the process.
  EXPECT_DEATH((void)multicast.run(shm),
               "internal error: entered unreachable code: Shm is only used by user-data unicast");
  EXPECT_DEATH((void)unicast.run(stream),
               "internal error: entered unreachable code: Stream is handled by the stream "
               "unicast listening task");
  // A UDP listener gets past the check on the listener kind, so the missing SPDP logic is what
  // ends the process. The statement runs in the child, and the parent's `handlers` keeps its
  // pointer.
  EXPECT_DEATH(
      {
        handlers->spdp_ = nullptr;
        (void)multicast.run(unicast_listener().listener);
      },
      "SpdpLogic is not initialized");
}

}  // namespace
}  // namespace zorvane::rtps::task::discovery_testing
