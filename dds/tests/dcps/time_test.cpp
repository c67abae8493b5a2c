/*
 * Checks how Time is read from the process clock and how Duration is ordered, converted to
 * std::chrono::nanoseconds, printed and read by field path. The tables feed in raw pairs of
 * seconds and nanoseconds, many with a second or more in the nanoseconds, because ordering,
 * conversion and field access work on the carried value while the diagnostic text shows the stored
 * one. The infinite value is a case apart in each of these. Only the clock test replaces shared
 * state, and it does so one row at a time.
 */
#include "infrastructure/time.hpp"

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "support/sql_result.hpp"

namespace zorvane::infrastructure {
namespace {

using namespace std::chrono_literals;
using infrastructure::AnyValueRef;
using test_support::describe;

// One nanosecond below infinite in the raw fields, and yet an ordinary value: its nanoseconds
// carry two seconds, so it converts to 2147483649 s and 147483646 ns.
constexpr Duration kMaxOrdinary{0x7fffffff, 0x7ffffffe};

// A reading before zero, even by one nanosecond, gives kTimeInvalid and not a time with negative
// seconds.
TEST(Time, NowReadsTheReplaceableRealTimeClock) {
  struct Case {
    std::chrono::nanoseconds realtime;
    Time expected;
  } cases[] = {
      {0ns, {0, 0}},
      {1'700'000'000'123'456'789ns, {1'700'000'000, 123'456'789}},
      {std::chrono::seconds(0x7fffffffLL) + 999'999'999ns, {0x7fffffff, 999'999'999}},
      // Past the 32-bit seconds range: saturated, nanoseconds still those of the second.
      {std::chrono::seconds(0x80000005LL) + 7ns, {0x7fffffff, 7}},
      {-1ns, kTimeInvalid},
      {-5s, kTimeInvalid},
  };
  for (const auto& c : cases) {
    common::ManualClock fake(0ns, c.realtime);
    // Declared after the clock, the override is destroyed before it at the end of each row and so
    // does not outlive the clock it was given.
    common::ScopedClockOverride use(fake);
    const Time t = Time::now();
    EXPECT_EQ(t, c.expected) << debug_string(t);
  }
}

// Nanoseconds count upwards for negative seconds too, so (-2, 999999999) lies one nanosecond below
// (-1, 0). Infinite cannot be ranked by size: its raw fields would carry to about 2147483649 s,
// less than the 2147483651 s of (0x7fffffff, 0xffffffff), which must still sort below it.
TEST(Duration, TotalOrder) {
  // Each row: a < b.
  const std::pair<Duration, Duration> less[] = {
      {{-1, 0}, {0, 0}},
      {{0, 0}, {0, 1}},
      {{-2, 999'999'999}, {-1, 0}},
      {{0, 999'999'999}, {1, 0}},
      {kMaxOrdinary, kDurationInfinite},
      {{0x7fffffff, 999'999'999}, kDurationInfinite},
      // Ordinary values whose carried seconds pass the 32-bit range stay below infinite.
      {{0x7fffffff, 0xffffffff}, kDurationInfinite},
      {{0x7fffffff, 999'999'999}, {0x7fffffff, 1'000'000'000}},
      {{-0x7fffffff - 1, 0}, {-0x7fffffff - 1, 1}},
  };
  for (const auto& [a, b] : less) {
    SCOPED_TRACE(debug_string(a) + " < " + debug_string(b));
    EXPECT_EQ(Duration::cmp(a, b), std::strong_ordering::less);
    EXPECT_EQ(Duration::cmp(b, a), std::strong_ordering::greater);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a == b);
  }
  EXPECT_EQ(Duration::cmp(kDurationInfinite, kDurationInfinite), std::strong_ordering::equal);
  EXPECT_EQ(kDurationZero, (Duration{0, 0}));
}

// Whole seconds are carried out of the nanoseconds, in 64-bit, before any comparison or
// conversion; the infinite value is recognised on the raw fields first.
TEST(Duration, OverlongNanosecondsAreNormalised) {
  // In the last row, 4000000000 ns carry four seconds: -3 + 4 = 1, with nothing left over.
  const std::pair<Duration, Duration> equal[] = {
      {{0, 1'500'000'000}, {1, 500'000'000}},
      {{2, 1'500'000'000}, {3, 500'000'000}},
      {{-1, 1'000'000'000}, {0, 0}},
      {{-3, 4'000'000'000}, {1, 0}},
  };
  for (const auto& [a, b] : equal) {
    SCOPED_TRACE(debug_string(a));
    EXPECT_EQ(Duration::cmp(a, b), std::strong_ordering::equal);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(Duration::to_std(a), Duration::to_std(b));
  }
  // 1.5 s is set against neighbours one nanosecond away on either side, so the remainder must be
  // compared as well as the carried seconds.
  EXPECT_GT((Duration{0, 1'500'000'000}), (Duration{1, 499'999'999}));
  EXPECT_LT((Duration{0, 1'500'000'000}), (Duration{1, 500'000'001}));
  // No 32-bit wrap: 0x7fffffff + 4 carried seconds is far above 0.
  EXPECT_GT((Duration{0x7fffffff, 0xffffffff}), (Duration{0, 0}));
  EXPECT_GT((Duration{0x7fffffff, 0xffffffff}), (Duration{0x7fffffff, 999'999'999}));
}

TEST(Duration, ToStd) {
  struct Case {
    Duration d;
    std::chrono::nanoseconds expected;
  } ok[] = {
      {{0, 0}, 0ns},
      {{1, 500'000'000}, 1'500'000'000ns},
      {{2, 1'500'000'000}, 3s + 500'000'000ns},
      {{0x7fffffff, 1'000'000'000}, std::chrono::seconds(2147483648LL)},
      {{0x7fffffff, 0xffffffff}, std::chrono::seconds(2147483651LL) + 294'967'295ns},
      {kMaxOrdinary, std::chrono::seconds(2147483649LL) + 147'483'646ns},
      // Negative seconds that the carry lifts to zero or above convert.
      {{-1, 1'500'000'000}, 500'000'000ns},
  };
  for (const auto& c : ok) {
    SCOPED_TRACE(debug_string(c.d));
    auto r = Duration::to_std(c.d);
    // The assertion ends the test on a failed conversion, because the next line dereferences the
    // result.
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(*r, c.expected);
  }

  // The sign is judged on the seconds after the carry, so (-1, 999999999), just one nanosecond
  // below zero, is refused as -1 sec.
  struct Failure {
    Duration d;
    const char* text;
  } failures[] = {
      {kDurationInfinite, "Cannot convert infinite Duration to std::chrono::nanoseconds"},
      {{-3, 0}, "Cannot convert negative Duration (-3 sec) to std::chrono::nanoseconds"},
      {{-1, 999'999'999}, "Cannot convert negative Duration (-1 sec) to std::chrono::nanoseconds"},
      {{-0x7fffffff - 1, 0},
       "Cannot convert negative Duration (-2147483648 sec) to std::chrono::nanoseconds"},
      // The text names the normalised seconds.
      {{-5, 2'000'000'000},
       "Cannot convert negative Duration (-3 sec) to std::chrono::nanoseconds"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(debug_string(f.d));
    auto r = Duration::to_std(f.d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), DdsError::error(f.text));
  }
}

TEST(Duration, DiagnosticFormsShowTheStoredFields) {
  EXPECT_EQ(debug_string(Duration{1, 500'000'000}), "Duration { sec: 1, nanosec: 500000000 }");
  EXPECT_EQ(debug_string(Duration{0, 1'500'000'000}), "Duration { sec: 0, nanosec: 1500000000 }");
  EXPECT_EQ(debug_string(kDurationInfinite), "Duration { sec: 2147483647, nanosec: 2147483647 }");
  EXPECT_EQ(debug_string(kTimeInvalid), "Time { sec: -1, nanosec: 4294967295 }");
}

TEST(Duration, SqlFieldValue) {
  const Duration d{-7, 4'000'000'000};
  // A path is split at its first dot. A known field followed by more names the rest as the missing
  // nested field, while an unknown or empty first part is itself reported. Field names are
  // case-sensitive. Infinite yields its raw fields without a carry, but 0xffffffff ns yields
  // 294967295 after four seconds are taken out.
  struct Case {
    Duration value;
    const char* path;
    const char* expected;
  } cases[] = {
      {{-7, 250}, "sec", "-7"},
      {{-7, 250}, "nanosec", "250"},
      {{5, 0xffffffff}, "nanosec", "294967295"},
      // Normalised first: (-7, 4 s) is -3 s.
      {d, "sec", "-3"},
      {d, "nanosec", "0"},
      {kDurationInfinite, "sec", "2147483647"},
      {kDurationInfinite, "nanosec", "2147483647"},
      {d, "sec.x", R"(Error("Type has no nested field 'x'"))"},
      {d, "nanosec.a.b", R"(Error("Type has no nested field 'a.b'"))"},
      {d, "seconds.x", R"(Error("Field 'seconds' not found or not a nested type"))"},
      {d, ".sec", R"(Error("Field '' not found or not a nested type"))"},
      {d, "Sec", R"(Error("Field 'Sec' not found"))"},
      {d, "", R"(Error("Field '' not found"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(describe(Duration::sql_field_value(AnyValueRef(c.value), c.path)), c.expected);
  }
  // A Time prints the same two fields, yet it is refused: the type of the referenced value
  // decides, not its layout.
  const Time not_a_duration{1, 2};
  EXPECT_EQ(describe(Duration::sql_field_value(AnyValueRef(not_a_duration), "sec")),
            "BadParameter");
}

}  // namespace
}  // namespace zorvane::infrastructure
