#include "dcps/subscription/instance_info.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zorvane::dcps::subscription {
namespace {

types::InstanceHandle handle(std::uint8_t n) {
  types::InstanceHandle h;
  h.value[0] = n;
  h.is_defined = true;
  return h;
}

// The set of instances with a report waiting follows the records' flags through marking,
// clearing and erasing, so a read finds them without visiting every record.
TEST(InstanceInfoTable, PendingSetFollowsTheFlags) {
  InstanceInfoTable table;
  InstanceInfo& one = table.record_of(handle(1));
  InstanceInfo& two = table.record_of(handle(2));
  table.record_of(handle(3));
  using Set = std::unordered_set<types::InstanceHandle>;
  EXPECT_EQ(table.pending(), Set{});

  table.set_pending(handle(1), one, true);
  table.set_pending(handle(2), two, true);
  table.set_pending(handle(2), two, true);
  EXPECT_TRUE(one.pending_notification && two.pending_notification);
  EXPECT_EQ(table.pending(), (Set{handle(1), handle(2)}));

  table.set_pending(handle(1), one, false);
  EXPECT_FALSE(table.find(handle(1))->pending_notification);
  EXPECT_EQ(table.pending(), Set{handle(2)});

  table.erase(handle(2));
  EXPECT_EQ(table.pending(), Set{});
  EXPECT_EQ(table.find(handle(2)), nullptr);
}

// The record found last is found again without a lookup: after it is erased, a find answers
// nothing and `record_of` makes a fresh record; a handle of equal bytes but another defined flag
// is another instance; and a copy of the table finds its own records, not the original's.
TEST(InstanceInfoTable, RecordFoundLastStaysTrueAcrossEraseAndCopy) {
  InstanceInfoTable table;
  table.record_of(handle(1)).disposed_generation_count = 1;
  table.record_of(handle(2)).disposed_generation_count = 2;
  ASSERT_NE(table.find(handle(2)), nullptr);
  EXPECT_EQ(table.find(handle(2))->disposed_generation_count, 2);
  EXPECT_EQ(table.find(handle(1))->disposed_generation_count, 1);

  table.erase(handle(1));
  EXPECT_EQ(table.find(handle(1)), nullptr);
  EXPECT_EQ(table.record_of(handle(1)).disposed_generation_count, 0);
  EXPECT_EQ(table.infos().size(), 2U);

  types::InstanceHandle undefined = handle(2);
  undefined.is_defined = false;
  EXPECT_EQ(table.find(undefined), nullptr);
  EXPECT_EQ(table.record_of(undefined).disposed_generation_count, 0);
  EXPECT_EQ(table.find(handle(2))->disposed_generation_count, 2);
  table.erase(undefined);

  InstanceInfoTable copy = table;
  copy.record_of(handle(1)).disposed_generation_count = 7;
  EXPECT_EQ(table.find(handle(1))->disposed_generation_count, 0);
  EXPECT_EQ(copy.find(handle(1))->disposed_generation_count, 7);
  table = copy;
  table.find(handle(1))->disposed_generation_count = 8;
  EXPECT_EQ(copy.find(handle(1))->disposed_generation_count, 7);
  EXPECT_EQ(table.find(handle(1))->disposed_generation_count, 8);
}

// A snapshot finds each of its records by handle, in place and past the inline ones, and
// nothing for a handle it does not hold (below, between and above its own).
TEST(InstanceSnapshot, FindsExactlyItsOwnHandles) {
  for (const std::uint8_t count : {0, 1, 2, 3, 9}) {
    InstanceSnapshot snapshot;
    for (std::uint8_t n = 0; n < count; ++n) {
      InstanceInfo info;
      info.disposed_generation_count = n;
      snapshot.append(handle(static_cast<std::uint8_t>(2 * n + 2)), info);
    }
    ASSERT_EQ(snapshot.size(), count);
    for (std::uint8_t probe = 0; probe < 2 * count + 4; ++probe) {
      const InstanceInfo* found = snapshot.find(handle(probe));
      const bool held = probe >= 2 && probe % 2 == 0 && probe / 2 - 1 < count;
      ASSERT_EQ(found != nullptr, held) << int{count} << " " << int{probe};
      if (held) {
        EXPECT_EQ(found->disposed_generation_count, probe / 2 - 1);
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::dcps::subscription
