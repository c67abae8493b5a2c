/*
 * Converts source times with to_rtps_time and compares each result with a fixed value and with
 * former_fraction, after check_timestamp has accepted the input.
 */
#include "dcps/publication/write_time_internal.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zorvane::dcps::publication {
namespace {

using infrastructure::Time;

// The fraction the writer once computed for itself: 2^32 / 10^9 = 2^23 / 1953125, rounded to
// nearest, 0xffffffff kept.
std::uint32_t former_fraction(std::uint32_t nanosec) {
  // The formula would give about 1.8e10 here, too big for 32 bits, so this value bypasses it.
  if (nanosec == 0xffffffff) return 0xffffffff;
  // 1953125 is odd, so no tie can occur and adding 976562 rounds to nearest: 3 gives 26142386 /
  // 1953125 = 13.
  return static_cast<std::uint32_t>(((std::uint64_t{nanosec} << 23) + 976562) / 1953125);
}

TEST(WriteTime, SourceTimeFractionIsTheSharedRounding) {
  struct Case {
    Time in;
    types::RtpsTime out;
  } cases[] = {
      {{0, 0}, {0, 0}},
      {{0, 1}, {0, 4}},
      {{5, 3}, {5, 13}},
      {{7, 355'614}, {7, 1527350}},    // 1527350.4999997: down
      {{7, 1'597'511}, {7, 6861258}},  // 6861257.5000003: up
      {{1'700'000'000, 500'000'000}, {1'700'000'000, 2147483648u}},
      {{0x7fffffff, 999'999'999}, {0x7fffffff, 4294967292u}},
      {{1, 0xffffffff}, {1, 0xffffffff}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(check_timestamp(c.in).has_value()) << c.in.sec << "," << c.in.nanosec;
    const types::RtpsTime t = to_rtps_time(c.in);
    EXPECT_EQ(t, c.out) << c.in.sec << "," << c.in.nanosec;
    EXPECT_EQ(t.fraction, former_fraction(c.in.nanosec)) << c.in.nanosec;
  }
}

}  // namespace
}  // namespace zorvane::dcps::publication
