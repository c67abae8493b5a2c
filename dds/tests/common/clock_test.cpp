/*
 * Checks that clock() follows the innermost live ScopedClockOverride and falls back to the system
 * clock when none is left.
 */
#include "common/clock.hpp"

#include <gtest/gtest.h>

namespace zorvane::common {
namespace {

using namespace std::chrono_literals;

TEST(Clock, OverridesNestAndRestore) {
  ManualClock outer(10ns, 20ns);
  ManualClock inner(-1ns, -2s);
  {
    ScopedClockOverride a(outer);
    EXPECT_EQ(clock().realtime(), 20ns);
    {
      ScopedClockOverride b(inner);
      EXPECT_EQ(clock().monotonic(), -1ns);
      EXPECT_EQ(clock().realtime(), -2s);
    }
    // With the inner override gone, outer is in force again, and one advance moves both its
    // readings: 10 + 5 = 15 and 20 + 5 = 25.
    outer.advance(5ns);
    EXPECT_EQ(clock().monotonic(), 15ns);
    EXPECT_EQ(clock().realtime(), 25ns);
  }
  EXPECT_EQ(&clock(), &system_clock());
}

TEST(Clock, SystemClockIsSinceTheEpochAndMonotonic) {
  // After 2020-01-01 on any machine this runs on.
  EXPECT_GT(system_clock().realtime(), 1'577'836'800s);
  const auto a = system_clock().monotonic();
  const auto b = system_clock().monotonic();
  EXPECT_LE(a, b);
}

}  // namespace
}  // namespace zorvane::common
