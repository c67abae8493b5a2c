#include "dcps/subscription/instance_info.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zorvane::dcps::subscription {
namespace {

rtps::types::InstanceHandle handle(std::uint8_t n) {
  rtps::types::InstanceHandle h;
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
  using Set = std::unordered_set<rtps::types::InstanceHandle>;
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

}  // namespace
}  // namespace zorvane::dcps::subscription
