#include "rtps/types/rtps_time.hpp"

#include <gtest/gtest.h>

#include "common/clock.hpp"

namespace zorvane::rtps::types {
namespace {

using namespace std::chrono_literals;

TEST(RtpsTime, NowConvertsTheReplaceableClock) {
  struct Case {
    std::chrono::nanoseconds realtime;
    std::uint32_t seconds;
    std::uint32_t fraction;
  } cases[] = {
      {0ns, 0, 0},
      {1ns, 0, 4},
      {500'000'000ns, 0, 2147483648u},
      {999'999'999ns, 0, 4294967292u},
      {1'700'000'000s + 250'000'000ns, 1'700'000'000, 1073741824u},
      // Rounding to nearest: 3 ns is 12.88 units, 7 ns is 30.06.
      {3ns, 0, 13},
      {7ns, 0, 30},
      {std::chrono::seconds(0xffffffffLL) + 1ns, 0xffffffff, 4},
      {std::chrono::seconds(0x100000005LL) + 500'000'000ns, 0xffffffff, 2147483648u},
      {-1ns, 0xffffffff, 0xffffffff},
  };
  for (const auto& c : cases) {
    common::ManualClock fake(0ns, c.realtime);
    common::ScopedClockOverride use(fake);
    const RtpsTime t = RtpsTime::now();
    EXPECT_EQ(t.seconds, c.seconds) << c.realtime.count();
    EXPECT_EQ(t.fraction, c.fraction) << c.realtime.count();
  }
}

TEST(RtpsTime, TotalOrder) {
  // Each row: a < b.
  const std::pair<RtpsTime, RtpsTime> less[] = {
      {TIME_INVALID, TIME_INFINITE},
      {TIME_INVALID, {0, 0}},
      {TIME_INVALID, {0xffffffff, 0xfffffffd}},
      {{0, 0}, TIME_INFINITE},
      {{0xffffffff, 5}, TIME_INFINITE},
      {{0xfffffffe, 0xffffffff}, {0xffffffff, 5}},
      {{0xffffffff, 0xfffffffd}, TIME_INFINITE},
      {{1, 0xffffffff}, {2, 0}},
      {{7, 1}, {7, 2}},
  };
  for (const auto& [a, b] : less) {
    SCOPED_TRACE(::testing::Message()
                 << a.seconds << "," << a.fraction << " < " << b.seconds << "," << b.fraction);
    EXPECT_EQ(RtpsTime::cmp(a, b), std::strong_ordering::less);
    EXPECT_EQ(RtpsTime::cmp(b, a), std::strong_ordering::greater);
    EXPECT_TRUE(a < b);
  }
  EXPECT_EQ(RtpsTime::cmp(TIME_INVALID, TIME_INVALID), std::strong_ordering::equal);
  EXPECT_EQ(RtpsTime::cmp(TIME_INFINITE, TIME_INFINITE), std::strong_ordering::equal);
}

}  // namespace
}  // namespace zorvane::rtps::types
