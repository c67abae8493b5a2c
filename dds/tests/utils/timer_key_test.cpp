/*
 * Checks timer keys as plain values: how they are ordered, compared and hashed, and which of them
 * answer a local entity. A key is built by a factory function from a kind number and the
 * identifiers belonging to that kind. The order matters beyond this type, because timers that are
 * due at the same moment fire in key order. Building a key from a kind and identifiers that do not
 * fit together ends the process, so those cases run as death tests.
 */
#include "utils/timer/timer_key.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "utils/timer_test_util.hpp"

namespace zorvane::utils::timer {
namespace {

using test_support::entity;
using test_support::guid;
using types::SequenceNumber;

// A pair of keys whose order is known, with a text that names the rule it checks.
struct OrderCase {
  std::string what;
  TimerKey lower;
  TimerKey higher;
};

// Many pairs give the lower key the larger values in the fields that rank later. Entity 1 with
// guid(9, 9) must sort below entity 2 with guid(0, 0), so comparing the GUID first would fail.
TEST(TimerKey, OrdersByKindThenIdentifiersInOrder) {
  types::GuidPrefix p1{}, p2{};
  p2[11] = 1;
  // The sequence number rows pin the signedness of both words. A high word of -1 sorts below 0,
  // but read as unsigned it would be the largest value. A low word of 0x7fffffff sorts below
  // 0x80000000, but read as signed the second would be negative and come first.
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
      {"qualifier bytes in their order", TimerKey::prefix(p1, {0, 0, 0, 0xff}),
       TimerKey::prefix(p1, {0, 0, 1, 0})},
      {"last byte", TimerKey::entity_guid_byte(entity(1), guid(1, 1), 1),
       TimerKey::entity_guid_byte(entity(1), guid(1, 1), 2)},
      // The autopurge kinds: the reader's entity id, the instance's bytes, its defined flag.
      {"guid kinds before the autopurge kinds", TimerKey::guid(9, guid(9, 9)),
       TimerKey::entity_guid_byte(10, entity(0), guid(0, 0), 0)},
      {"disposed before no writers", TimerKey::entity_guid_byte(10, entity(9), guid(9, 9), 1),
       TimerKey::entity_guid_byte(11, entity(0), guid(0, 0), 0)},
      {"autopurge kinds before the number kind",
       TimerKey::entity_guid_byte(11, entity(9), guid(9, 9), 1), TimerKey::number(0)},
      {"reader before instance", TimerKey::entity_guid_byte(10, entity(1), guid(9, 9), 1),
       TimerKey::entity_guid_byte(10, entity(2), guid(0, 0), 0)},
      {"instance bytes before the defined flag",
       TimerKey::entity_guid_byte(11, entity(1), guid(1, 1), 1),
       TimerKey::entity_guid_byte(11, entity(1), guid(1, 2), 0)},
      {"defined flag last", TimerKey::entity_guid_byte(11, entity(1), guid(1, 1), 0),
       TimerKey::entity_guid_byte(11, entity(1), guid(1, 1), 1)},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.lower, c.higher) << c.what;
    // Equality is a separate comparison, so it is checked too: keys that are ordered must not also
    // count as equal.
    EXPECT_NE(c.lower, c.higher) << c.what;
  }
}

TEST(TimerKey, TheAutopurgeKindsShareTheLayoutOfKindSixteen) {
  const auto e = entity(3);
  const auto g = guid(4, 5);
  // The form without a kind argument builds kind 16.
  EXPECT_EQ(TimerKey::entity_guid_byte(16, e, g, 1), TimerKey::entity_guid_byte(e, g, 1));
  for (const std::uint8_t kind : {10, 11}) {
    const TimerKey key = TimerKey::entity_guid_byte(kind, e, g, 1);
    EXPECT_EQ(key.kind(), kind);
    EXPECT_EQ(key, TimerKey::entity_guid_byte(kind, e, g, 1));
    // Same identifiers and same byte, but the kind is part of the key's identity, so timers of
    // different kinds can exist side by side for one instance.
    EXPECT_NE(key, TimerKey::entity_guid_byte(16, e, g, 1));
    EXPECT_NE(key, TimerKey::entity_guid_byte(kind, e, g, 0));
    // Kinds above 7 belong to no local entity, whatever they carry.
    EXPECT_EQ(key.local_entity(), std::nullopt);
  }
  EXPECT_NE(TimerKey::entity_guid_byte(10, e, g, 1), TimerKey::entity_guid_byte(11, e, g, 1));
}

TEST(TimerKey, EqualKeysHashAlike) {
  // Built twice from the same parts, so equality and hash must depend on the values and not on the
  // object.
  const TimerKey a = TimerKey::entity_guid_sequence(entity(3), guid(4, 5), SequenceNumber{0, 6});
  const TimerKey b = TimerKey::entity_guid_sequence(entity(3), guid(4, 5), SequenceNumber{0, 6});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<TimerKey>{}(a), std::hash<TimerKey>{}(b));
  EXPECT_EQ(TimerKey::thread_monitor().kind(), 15);
}

TEST(TimerKey, LocalEntityOnlyForKindsZeroToSeven) {
  EXPECT_EQ(TimerKey::entity(0, entity(7)).local_entity(), entity(7));
  // Kind 21 is built by the same factory as kind 0 and likewise answers its entity.
  EXPECT_EQ(TimerKey::entity(21, entity(7)).local_entity(), entity(7));
  EXPECT_EQ(TimerKey::entity_guid(7, entity(7), guid(1, 2)).local_entity(), entity(7));
  EXPECT_EQ(TimerKey::entity_guid_sequence(entity(7), guid(1, 2), {}).local_entity(), entity(7));
  // The GUID contains an entity id of its own, but that is not taken for the key's local entity.
  EXPECT_EQ(TimerKey::guid(8, guid(1, 7)).local_entity(), std::nullopt);
  EXPECT_EQ(TimerKey::entity_guid_byte(entity(7), guid(1, 2), 0).local_entity(), std::nullopt);
}

TEST(TimerKeyDeathTest, KindWithIdentifiersOfAnotherKindIsFatal) {
  // Kind 2 carries a GUID besides its entity id, as the ordering cases show, so an entity id alone
  // must be refused. The text is matched against what the dying process writes to its error
  // output.
  EXPECT_DEATH(TimerKey::entity(2, entity(1)), "timer key kind 2");
  EXPECT_DEATH(TimerKey::guid(12, guid(1, 1)), "timer key kind 12");
  // The autopurge kinds name an instance: a GUID alone does not build them.
  EXPECT_DEATH(TimerKey::guid(10, guid(1, 1)), "timer key kind 10");
  EXPECT_DEATH(TimerKey::entity_guid_byte(12, entity(1), guid(1, 1), 0), "timer key kind 12");
}

}  // namespace
}  // namespace zorvane::utils::timer
