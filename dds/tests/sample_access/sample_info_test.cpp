/*
 * Checks three small computations behind sample access without a reader: turning wire times into
 * application times, testing a state against a state list, and ranking collected samples. Each
 * test calls the function directly on hand-made values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dcps/subscription/sample_access_internal.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::dcps::subscription {
namespace {

using infrastructure::Time;

TEST(SampleInfoTime, WireTimesAsApplicationTimes) {
  struct Case {
    types::RtpsTime wire;
    Time expected;
  };
  // A fraction counts units of 1/2^32 second, so 0x80000000 is half a second, 500'000'000 ns.
  // 0xfffffffe comes to about 999'999'999.5 ns and is cut down, since rounding up would put a
  // whole second in the nanosecond field.
  const std::vector<Case> cases = {
      {{0xffffffff, 0xfffffffe}, {0x7fffffff, 0x7fffffff}},
      {{0xffffffff, 0xffffffff}, {-1, 0xffffffff}},
      {{10, 0x80000000}, {10, 500'000'000}},
      {{10, 0xffffffff}, {10, 0xffffffff}},
      {{10, 0xfffffffe}, {10, 999'999'999}},
      {{0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Time::from_rtps_time(c.wire), c.expected) << c.wire.seconds << " " << c.wire.fraction;
  }
}

TEST(SampleStateLists, AdmitNoBitOutsideTheirUnion) {
  EXPECT_TRUE(state_list_admits({0x1, 0x2}, 0x2));
  EXPECT_TRUE(state_list_admits({0xffff}, 0x4));
  EXPECT_FALSE(state_list_admits({0x1}, 0x2));
  EXPECT_FALSE(state_list_admits({}, 0x1));
  // 0x3 shares 0x1 with the list but also carries 0x2, which is outside it: one common bit is not
  // enough.
  EXPECT_FALSE(state_list_admits({0x1}, 0x3));
}

// Ranks count the later entries of the same instance, whatever lies between them.
TEST(SampleRanks, CountLaterEntriesOfTheSameInstance) {
  types::InstanceHandle a;
  a.value[0] = 1;
  types::InstanceHandle b;
  b.value[0] = 2;
  std::vector<SerializedSample> entries(5);
  const std::vector<types::InstanceHandle> handles{a, b, a, a, b};
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].info.instance_handle = handles[i];
  set_sample_ranks(entries);
  std::vector<std::int32_t> ranks;
  for (const auto& e : entries) ranks.push_back(e.info.sample_rank);
  EXPECT_EQ(ranks, (std::vector<std::int32_t>{2, 1, 1, 0, 0}));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
