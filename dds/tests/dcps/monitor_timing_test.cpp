#include "infrastructure/monitor_timing_internal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::infrastructure::monitor_detail {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(MonitorTiming, NextWaitIsTheSmallestTimeLeftBetweenOneAndAHundredMilliseconds) {
  const std::pair<std::optional<nanoseconds>, nanoseconds> cases[] = {
      {std::nullopt, 100ms},  // nothing to watch
      {0ns, 1ms},
      {1ns, 1ms},
      {999'999ns, 1ms},
      {1ms, 1ms},
      {1ms + 1ns, 1ms + 1ns},
      {42ms, 42ms},
      {100ms - 1ns, 100ms - 1ns},
      {100ms, 100ms},
      {100ms + 1ns, 100ms},
      {nanoseconds::max(), 100ms},
  };
  for (const auto& [left, wait] : cases) {
    EXPECT_EQ(next_wait(left), wait) << (left ? left->count() : -1);
  }
}

TEST(MonitorTiming, NextWaitOverEntriesTakesTheOneDueFirst) {
  struct Entry {
    nanoseconds last;
    nanoseconds span;
  };
  struct Case {
    std::vector<Entry> entries;
    nanoseconds wait;
  } cases[] = {
      {{}, 100ms},
      // 30 ms and 20 ms left: the smaller, whatever the order.
      {{{1000ms, 50ms}, {990ms, 30ms}}, 20ms},
      {{{990ms, 30ms}, {1000ms, 50ms}}, 20ms},
      // Overdue (no time left) or seen after `now` (a clock set backwards: the whole span).
      {{{900ms, 50ms}}, 1ms},
      {{{1005ms, 7ms}}, 7ms},
      // The infinite span never runs out.
      {{{0ms, nanoseconds::max()}}, 100ms},
      {{{0ms, nanoseconds::max()}, {1000ms, 3ms}}, 3ms},
  };
  for (const auto& c : cases) {
    NextWait next(1000ms);
    for (const Entry& e : c.entries) next.add(e.last, e.span);
    EXPECT_EQ(next.wait(), c.wait) << c.entries.size();
  }
}

}  // namespace
}  // namespace zorvane::infrastructure::monitor_detail
