/*
 * Checks that signals on a WakeupEvent collapse into one pending state, which a wait or a drain
 * takes, and that a wait ends by timeout or by another thread's signal.
 */
#include "utils/threads/wakeup_event.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <thread>

namespace zorvane::utils::threads {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

bool readable(const WakeupEvent& event) {
  pollfd entry{.fd = event.fd(), .events = POLLIN, .revents = 0};
  // The zero timeout makes poll return at once, and polling takes no signal, so a test can look
  // between steps without changing the outcome.
  return ::poll(&entry, 1, 0) == 1;
}

TEST(WakeupEvent, SignalsCollapseUntilTheWaitDrainsThem) {
  auto event = WakeupEvent::create().value();
  EXPECT_FALSE(readable(*event));
  ASSERT_FALSE(event->signal());
  ASSERT_FALSE(event->signal());
  EXPECT_TRUE(readable(*event)) << "a poll over sockets sees it too";
  EXPECT_EQ(event->wait(milliseconds(1000)), true);
  EXPECT_FALSE(readable(*event));
  EXPECT_EQ(event->wait(milliseconds(0)), false) << "both signals were taken by one wait";

  ASSERT_FALSE(event->signal());
  event->drain();
  EXPECT_FALSE(readable(*event));
  event->drain();  // nothing to take: returns at once
}

TEST(WakeupEvent, WaitEndsAtTheTimeOutOrAtASignalFromAnotherThread) {
  auto event = WakeupEvent::create().value();
  auto start = steady_clock::now();
  EXPECT_EQ(event->wait(milliseconds(50)), false);
  // The 5 ms of slack tolerates a timer that ends slightly early.
  EXPECT_GE(steady_clock::now() - start, milliseconds(45));

  std::thread signaller([&] {
    std::this_thread::sleep_for(milliseconds(20));
    (void)event->signal();
  });
  start = steady_clock::now();
  EXPECT_EQ(event->wait(milliseconds(10'000)), true);
  // Well under the 10 s timeout, so only the signal sent after about 20 ms can have ended the
  // wait.
  EXPECT_LT(steady_clock::now() - start, milliseconds(5000));
  signaller.join();
}

}  // namespace
}  // namespace zorvane::utils::threads
