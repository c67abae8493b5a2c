#include "utils/threads/waker_cell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace zorvane::utils::threads {
namespace {

using std::chrono::milliseconds;

TEST(WakerCell, TheFirstWakerStaysAndIsTheOneWoken) {
  WakerCell cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_FALSE(cell.wake()) << "waking an empty cell does nothing";
  EXPECT_FALSE(cell.set(nullptr));

  auto first = WakeupEvent::create().value();
  auto second = WakeupEvent::create().value();
  EXPECT_TRUE(cell.set(first));
  EXPECT_FALSE(cell.set(second));
  EXPECT_EQ(cell.get(), first);

  EXPECT_FALSE(cell.wake());
  EXPECT_EQ(first->wait(milliseconds(1000)), true);
  EXPECT_EQ(second->wait(milliseconds(0)), false);
}

// Racing publishers: exactly one wins, and every reader that sees a waker sees that one.
TEST(WakerCell, ConcurrentSetsLeaveOneWaker) {
  WakerCell cell;
  std::vector<std::shared_ptr<WakeupEvent>> events;
  for (int i = 0; i < 8; ++i) events.push_back(WakeupEvent::create().value());
  std::atomic<int> stored{0};
  std::atomic<bool> mixed{false};
  std::vector<std::thread> threads;
  for (const auto& event : events) {
    threads.emplace_back([&, event] {
      if (cell.set(event)) ++stored;
      // A losing set can return while the winner is still storing: the cell reads empty
      // until then, never another waker.
      const auto seen = cell.get();
      if (seen && seen != cell.get()) mixed = true;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stored.load(), 1);
  EXPECT_FALSE(mixed.load());
  EXPECT_NE(cell.get(), nullptr);
}

// A thread blocked in a receive is woken by its hook: it runs on every wake until cleared by
// its own number, and clearing waits for a run in progress.
TEST(WakerCell, AHookRunsOnEveryWakeUntilItsOwnClear) {
  WakerCell cell;
  std::atomic<int> first_runs{0};
  std::atomic<int> second_runs{0};
  const auto first = cell.set_hook([&] { ++first_runs; });
  EXPECT_FALSE(cell.wake()) << "a hook runs without an event too";
  EXPECT_EQ(first_runs.load(), 1);

  const auto second = cell.set_hook([&] { ++second_runs; });
  cell.clear_hook(first);  // no longer the one set: nothing changes
  (void)cell.wake();
  EXPECT_EQ(first_runs.load(), 1);
  EXPECT_EQ(second_runs.load(), 1);
  cell.clear_hook(second);
  (void)cell.wake();
  EXPECT_EQ(second_runs.load(), 1);

  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  const auto slow = cell.set_hook([&] {
    inside = true;
    std::this_thread::sleep_for(milliseconds(50));
    finished = true;
  });
  std::thread waking([&] { (void)cell.wake(); });
  while (!inside) std::this_thread::yield();
  cell.clear_hook(slow);
  EXPECT_TRUE(finished.load()) << "the clear waited for the hook that was running";
  waking.join();
}

}  // namespace
}  // namespace zorvane::utils::threads
