#include "utils/timer/timer_key.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "utils/timer_test_util.hpp"

namespace zorvane::utils::timer {
namespace {

using rtps::types::SequenceNumber;
using test_support::entity;
using test_support::guid;

struct OrderCase {
  std::string what;
  TimerKey lower;
  TimerKey higher;
};

TEST(TimerKey, OrdersByKindThenIdentifiersInOrder) {
  rtps::types::GuidPrefix p1{}, p2{};
  p2[11] = 1;
  const OrderCase cases[] = {
      {"kind first", TimerKey::entity(1, entity(9)),
       TimerKey::entity_guid(2, entity(0), guid(0, 0))},
      {"kind before a larger guid", TimerKey::guid(8, guid(9, 9)), TimerKey::guid(9, guid(0, 0))},
      {"entity id before guid", TimerKey::entity_guid(3, entity(1), guid(9, 9)),
       TimerKey::entity_guid(3, entity(2), guid(0, 0))},
      {"guid prefix bytes before entity id", TimerKey::entity_guid(4, entity(1), guid(1, 9)),
       TimerKey::entity_guid(4, entity(1), guid(2, 0))},
      {"sequence number by signed high word",
       TimerKey::entity_guid_sequence(entity(1), guid(1, 1), SequenceNumber{-1, 0xffffffff}),
       TimerKey::entity_guid_sequence(entity(1), guid(1, 1), SequenceNumber{0, 0})},
      {"sequence number by unsigned low word",
       TimerKey::entity_guid_sequence(entity(1), guid(1, 1), SequenceNumber{0, 0x7fffffff}),
       TimerKey::entity_guid_sequence(entity(1), guid(1, 1), SequenceNumber{0, 0x80000000})},
      {"number numerically", TimerKey::number(0xff), TimerKey::number(0x100)},
      {"prefix bytes", TimerKey::prefix(p1), TimerKey::prefix(p2)},
      {"last byte", TimerKey::entity_guid_byte(entity(1), guid(1, 1), 1),
       TimerKey::entity_guid_byte(entity(1), guid(1, 1), 2)},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.lower, c.higher) << c.what;
    EXPECT_NE(c.lower, c.higher) << c.what;
  }
}

TEST(TimerKey, EqualKeysHashAlike) {
  const TimerKey a = TimerKey::entity_guid_sequence(entity(3), guid(4, 5), SequenceNumber{0, 6});
  const TimerKey b = TimerKey::entity_guid_sequence(entity(3), guid(4, 5), SequenceNumber{0, 6});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<TimerKey>{}(a), std::hash<TimerKey>{}(b));
  EXPECT_EQ(TimerKey::thread_monitor().kind(), 15);
}

TEST(TimerKey, LocalEntityOnlyForKindsZeroToSeven) {
  EXPECT_EQ(TimerKey::entity(0, entity(7)).local_entity(), entity(7));
  EXPECT_EQ(TimerKey::entity_guid(7, entity(7), guid(1, 2)).local_entity(), entity(7));
  EXPECT_EQ(TimerKey::entity_guid_sequence(entity(7), guid(1, 2), {}).local_entity(), entity(7));
  EXPECT_EQ(TimerKey::guid(8, guid(1, 7)).local_entity(), std::nullopt);
  EXPECT_EQ(TimerKey::entity_guid_byte(entity(7), guid(1, 2), 0).local_entity(), std::nullopt);
}

TEST(TimerKeyDeathTest, KindWithIdentifiersOfAnotherKindIsFatal) {
  EXPECT_DEATH(TimerKey::entity(2, entity(1)), "timer key kind 2");
  EXPECT_DEATH(TimerKey::guid(12, guid(1, 1)), "timer key kind 12");
}

}  // namespace
}  // namespace zorvane::utils::timer
