/*
 * Checks the bookkeeping that stops one timer key from being armed twice. Calls to arm() carry
 * their own clock value, so the tests move time by hand and never sleep. A mark ends when fired()
 * reports the key or when its delay plus kStaleAfter has passed, and the tests cover both ways
 * out, the pruning of old marks and a delay too large to add.
 */
#include "rtps/logic/armed_timers.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace zorvane::rtps::logic {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using utils::timer::TimerKey;

const TimerKey kFirst = TimerKey::entity_guid(4, {{0, 0, 1}, {0x07}}, {{}, {{0, 0, 1}, {0x02}}});
const TimerKey kSecond = TimerKey::entity_guid(4, {{0, 0, 2}, {0x07}}, {{}, {{0, 0, 1}, {0x02}}});

TEST(ArmedTimers, AKeyIsArmedOnceUntilItFiresOrGoesStale) {
  ArmedTimers armed;
  const nanoseconds t0 = milliseconds(10'000);
  const nanoseconds delay = milliseconds(50);
  // `fire_first` reports the key as fired before the request, and `must_add` is the expected
  // answer of arm(). The steps share one ArmedTimers, so each depends on the marks left by those
  // before it.
  struct Step {
    const char* what;
    const TimerKey* key;
    nanoseconds at;
    bool fire_first;
    bool must_add;
  };
  const Step steps[] = {
      {"first request", &kFirst, t0, false, true},
      {"armed: ignored", &kFirst, t0 + milliseconds(10), false, false},
      {"another key is its own", &kSecond, t0 + milliseconds(10), false, true},
      {"still armed past its delay", &kFirst, t0 + delay + milliseconds(500), false, false},
      {"fired: armed again", &kFirst, t0 + milliseconds(60), true, true},
      {"stale after delay + 1 s", &kSecond,
       t0 + milliseconds(10) + delay + ArmedTimers::kStaleAfter + milliseconds(1), false, true},
      // The key asked for last, asked again: the quick path must see re-arms and firings.
      {"re-armed stale key: ignored", &kSecond, t0 + delay + ArmedTimers::kStaleAfter + delay,
       false, false},
      {"last key fired: armed again", &kSecond, t0 + delay + ArmedTimers::kStaleAfter + delay, true,
       true},
      {"and ignored once armed", &kSecond, t0 + delay + ArmedTimers::kStaleAfter + delay, false,
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.fire_first) armed.fired(*step.key);
    EXPECT_EQ(armed.arm(*step.key, step.at, delay), step.must_add);
  }
}

TEST(ArmedTimers, StaleMarksArePrunedAndAnInfiniteDelayDoesNotWrap) {
  ArmedTimers armed;
  const nanoseconds t0 = milliseconds(1000);
  // Runs up to and including kPruneAbove, so one mark more than the limit is held. Spreading i
  // over three key bytes keeps the keys distinct; i = 1 yields the same key as kFirst.
  for (std::uint32_t i = 0; i <= ArmedTimers::kPruneAbove; ++i) {
    const auto key =
        TimerKey::entity_guid(4, {{0, 0, 1}, {0x07}},
                              {{},
                               {{static_cast<std::uint8_t>(i >> 16),
                                 static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)},
                                {0x02}}});
    ASSERT_TRUE(armed.arm(key, t0, milliseconds(1)));
  }
  // Long after: the flood went stale and is pruned by the next new key; the key that comes
  // back is armed again.
  const nanoseconds later = t0 + std::chrono::seconds(10);
  // kFirst was armed in the flood, and its mark has gone stale by now. Adding the largest delay to
  // `later` would overflow, so the deadline has to stop at the maximum; the next request, one
  // nanosecond before it, still finds the key armed.
  EXPECT_TRUE(armed.arm(kFirst, later, nanoseconds::max()));
  EXPECT_FALSE(armed.arm(kFirst, nanoseconds::max() - nanoseconds(1), milliseconds(1)))
      << "an infinite delay saturates, it never turns stale at once";
}

}  // namespace
}  // namespace zorvane::rtps::logic
