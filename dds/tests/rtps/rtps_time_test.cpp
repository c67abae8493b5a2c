#include "types/rtps_time.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "common/clock.hpp"

namespace zorvane::types {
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

// The conversion the writer's source time and the QoS durations once wrote for themselves:
// 2^32 / 10^9 = 2^23 / 1953125, the added 976562 rounding to nearest as the half does.
constexpr std::uint32_t former_nanos_to_fraction(std::uint32_t nanos) {
  return static_cast<std::uint32_t>(((std::uint64_t{nanos} << 23) + 976562) / 1953125);
}

static_assert(nanos_to_fraction(0) == 0 && nanos_to_fraction(999'999'999) == 4294967292u);
static_assert(fraction_to_nanos(0x80000000) == 500'000'000);

TEST(RtpsTime, NanosToFractionKeepsTheFormerRounding) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0},
      {1, 4},  // 4.29
      {2, 9},  // 8.59
      {3, 13},
      {7, 30},
      // The nearest to a half there are (no nanosecond count falls on one): 1527350.4999997
      // and 6861257.5000003, and the same near the end of the second.
      {355'614, 1527350},
      {1'597'511, 6861258},
      {998'402'489, 4288106038u},
      {999'644'386, 4293439946u},
      // 1953125 ns are exactly 2^23 units.
      {1'953'125, 8388608},
      {100'000'000, 429496730},  // 429496729.6
      {250'000'000, 1073741824},
      {499'999'999, 2147483644u},
      {500'000'000, 2147483648u},
      {500'000'001, 2147483652u},
      {999'999'998, 4294967287u},
      {999'999'999, 4294967292u},
  };
  for (const auto& [nanos, fraction] : cases) {
    EXPECT_EQ(nanos_to_fraction(nanos), fraction) << nanos;
    EXPECT_EQ(former_nanos_to_fraction(nanos), fraction) << nanos;
  }
  // Every 9973rd count of the second, and its first and last thousand, give what the former
  // formula gave.
  for (std::uint32_t nanos = 0; nanos < 1'000'000'000; nanos += 9973) {
    ASSERT_EQ(nanos_to_fraction(nanos), former_nanos_to_fraction(nanos)) << nanos;
  }
  for (std::uint32_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(nanos_to_fraction(i), former_nanos_to_fraction(i)) << i;
    ASSERT_EQ(nanos_to_fraction(999'999'999 - i), former_nanos_to_fraction(999'999'999 - i)) << i;
  }
}

TEST(RtpsTime, FractionToNanosRoundsToNearest) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0},
      {2, 0},  // 0.47
      {3, 1},  // 0.70
      {0x3fffff, 976562},
      {0x400000, 976563},  // exactly 976562.5: the half goes up
      {0x80000000, 500'000'000},
      {0xfffffffe, 1'000'000'000},
      {0xffffffff, 0xffffffff},  // the invalid fraction is kept
  };
  for (const auto& [fraction, nanos] : cases)
    EXPECT_EQ(fraction_to_nanos(fraction), nanos) << fraction;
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

TEST(RtpsTime, NanosecondArithmetic) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::pair<RtpsTime, std::uint64_t> to_nanos[] = {
      {{0, 0}, 0},
      // 2 units are 0.47 ns, 3 units 0.70 ns; 2^22 units are exactly 976562.5 ns, a half up.
      {{0, 2}, 0},
      {{0, 3}, 1},
      {{0, 4194304}, 976563},
      {{10, 0x80000000}, 10'500'000'000},
      // Rounds up to a whole second.
      {{0, 0xfffffffe}, 1'000'000'000},
      {{0, 0xffffffff}, 4294967295},
      {{0xffffffff, 0}, 4'294'967'295'000'000'000},
      {TIME_INFINITE, kMax},
      {TIME_INVALID, kMax},
  };
  for (const auto& [t, nanos] : to_nanos) {
    EXPECT_EQ(rtps_time_to_nanos(t), nanos) << t.seconds << "," << t.fraction;
  }
  EXPECT_EQ(fraction_to_nanos(0xffffffff), 4294967295u);

  const std::pair<std::uint64_t, RtpsTime> from_nanos[] = {
      {0, {0, 0}},
      {1, {0, 4}},
      {500'000'000, {0, 0x80000000}},
      {10'500'000'000, {10, 0x80000000}},
      {4'294'967'294'999'999'999, {0xfffffffe, 4294967292u}},
      // Where the seconds would reach the special values, and past the 32 bits.
      {4'294'967'295'000'000'000, TIME_INFINITE},
      {kMax, TIME_INFINITE},
  };
  for (const auto& [nanos, t] : from_nanos) EXPECT_EQ(rtps_time_from_nanos(nanos), t) << nanos;

  struct Sum {
    RtpsTime start;
    std::uint64_t nanos;
    RtpsTime sum;
  } sums[] = {
      {{10, 0}, 100'000'000, {10, 429496730}},
      {{10, 0x80000000}, 500'000'000, {11, 0}},
      {{0xfffffffe, 0}, 999'999'999, {0xfffffffe, 4294967292u}},
      {{0xfffffffe, 0}, 1'000'000'000, TIME_INFINITE},
      {{1, 0}, kMax, TIME_INFINITE},
      {TIME_INFINITE, 5, TIME_INFINITE},
      {TIME_INVALID, 5, TIME_INVALID},
  };
  for (const auto& c : sums) {
    EXPECT_EQ(add_nanos(c.start, c.nanos), c.sum) << c.start.seconds << "," << c.start.fraction;
  }
}

}  // namespace
}  // namespace zorvane::types
