/*
 * Tests how a status condition derives its trigger value from an enabled mask and a set of
 * recorded changes, and when it calls the wake-ups installed by wait-sets. Scripts of small steps
 * drive one condition each and compare both masks, the trigger and the running wake count after
 * every step. The remaining tests show that copies share one state, that callbacks are kept per
 * wait-set id, and that the entity is held weakly.
 */
#include "infrastructure/status_condition.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace zorvane::infrastructure {
namespace {

// A condition with a counting wake-up installed, as a wait-set would install one.
struct Counted {
  StatusCondition condition;
  // Shared with the callback, which captures its own pointer, so the counter outlives this struct
  // if a copy of the condition still holds the callback.
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);

  Counted() {
    // 7 is the wait-set's id; passing the same id with a null callback removes the entry again.
    condition.set_waitset_callback(
        7, std::make_shared<const std::function<void()>>([w = wakes] { ++*w; }));
  }
};

TEST(StatusCondition, FreshConditionIsNotTriggered) {
  const StatusCondition condition;
  EXPECT_EQ(condition.get_enabled_statuses(), STATUS_MASK_ALL);
  EXPECT_EQ(condition.get_status_changes(), STATUS_MASK_NONE);
  // Every status is enabled, but with no change recorded there is nothing to trigger on.
  EXPECT_EQ(condition.get_trigger_value(), DdsResult<bool>(false));
  EXPECT_FALSE(condition.entity().has_value());
}

// One step: set the enabled mask, or set or clear changes; then the expected masks, trigger
// value and number of wake-ups so far.
struct Step {
  enum class Op { Enable, Set, Clear } op;
  std::uint32_t mask;
  std::uint32_t enabled_after;
  std::uint32_t changes_after;
  bool triggered_after;
  // Counted from the start of the script and not per step, so a silent step repeats the previous
  // number.
  int wakes_after;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

TEST(StatusCondition, WakesWhenAnEnabledBitChanges) {
  using Op = Step::Op;
  // 0x7fff is the mask a fresh condition has enabled. The trigger is true when enabled and changed
  // bits overlap: changes 0x401 with 0x400 enabled share 0x400, while changes 0x1 with 0x400
  // enabled share nothing.
  const std::vector<Script> scripts = {
      {"every set of an enabled bit wakes, again and again",
       {{Op::Set, 0x400, 0x7fff, 0x400, true, 1}, {Op::Set, 0x400, 0x7fff, 0x400, true, 2}}},
      {"a disabled bit is kept silently; enabling it later wakes",
       {{Op::Enable, 0x400, 0x400, 0, false, 0},
        {Op::Set, 0x1, 0x400, 0x1, false, 0},
        {Op::Enable, 0x1, 0x1, 0x1, true, 1}}},
      {"one enabled bit among disabled ones wakes",
       {{Op::Enable, 0x400, 0x400, 0, false, 0}, {Op::Set, 0x401, 0x400, 0x401, true, 1}}},
      {"an empty mask changes nothing and wakes nobody", {{Op::Set, 0, 0x7fff, 0, false, 0}}},
      {"clearing removes only its bits and never wakes",
       {{Op::Set, 0x401, 0x7fff, 0x401, true, 1},
        {Op::Clear, 0x400, 0x7fff, 0x1, true, 1},
        {Op::Clear, 0x1, 0x7fff, 0, false, 1}}},
      {"enabling nothing lowers the trigger and calls nothing",
       {{Op::Set, 0x2000, 0x7fff, 0x2000, true, 1}, {Op::Enable, 0, 0, 0x2000, false, 1}}},
      {"bits above the defined ones are stored as given",
       {{Op::Enable, 0x18000, 0x18000, 0, false, 0},
        {Op::Set, 0x10000, 0x18000, 0x10000, true, 1}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    // A new condition for each script, so masks and wake count start afresh.
    Counted c;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = script.steps[i];
      const StatusMask mask(s.mask);
      // Set and Clear share one call; the second argument tells whether the bits are added or
      // removed.
      const DdsResult<void> r = s.op == Op::Enable
                                    ? c.condition.set_enabled_statuses(mask)
                                    : c.condition.set_status_changes(mask, s.op == Op::Set);
      EXPECT_TRUE(r.has_value());
      EXPECT_EQ(c.condition.get_enabled_statuses().to_bits(), s.enabled_after);
      EXPECT_EQ(c.condition.get_status_changes().to_bits(), s.changes_after);
      EXPECT_EQ(c.condition.get_trigger_value(), DdsResult<bool>(s.triggered_after));
      EXPECT_EQ(c.wakes->load(), s.wakes_after);
    }
  }
}

TEST(StatusCondition, CopiesAreOneCondition) {
  Counted c;
  StatusCondition copy = c.condition;
  const StatusCondition separate;
  EXPECT_EQ(copy.identity(), c.condition.identity());
  EXPECT_NE(separate.identity(), c.condition.identity());

  // Changed through the copy but checked through the original, including its callback.
  ASSERT_TRUE(copy.set_status_changes(StatusKind::SAMPLE_LOST, true));
  EXPECT_EQ(c.condition.get_status_changes(), StatusKind::SAMPLE_LOST);
  EXPECT_EQ(c.wakes->load(), 1);  // the callback installed through the other copy

  // Removing one wait-set's callback leaves another's.
  auto other_wakes = std::make_shared<std::atomic<int>>(0);
  copy.set_waitset_callback(
      8, std::make_shared<const std::function<void()>>([w = other_wakes] { ++*w; }));
  // Removes the entry of id 7 through the original, while id 8 was installed through the copy.
  c.condition.set_waitset_callback(7, nullptr);
  // The bit is already set, but setting it again wakes once more, so the remaining callback is
  // called and the first count stays at 1.
  ASSERT_TRUE(c.condition.set_status_changes(StatusKind::SAMPLE_LOST, true));
  EXPECT_EQ(c.wakes->load(), 1);
  EXPECT_EQ(other_wakes->load(), 1);
}

TEST(StatusCondition, KeepsItsEntityAndShowsItInTheDiagnosticText) {
  auto entity = std::make_shared<EntityInternal>();
  Counted c;
  const StatusCondition with_entity{std::weak_ptr<EntityInternal>(entity)};
  ASSERT_TRUE(with_entity.entity().has_value());
  EXPECT_EQ(with_entity.entity()->lock(), entity);
  // Changes only the condition in c. The one with the entity is separate and still shows 0 below,
  // while c shows 1024, which is 0x400.
  ASSERT_TRUE(c.condition.set_status_changes(StatusKind::DATA_AVAILABLE, true));
  EXPECT_EQ(with_entity.debug_string(),
            "StatusCondition { entity: Some((Weak)), enabled_statuses: 32767, status_changes: 0, "
            "waitset_callback: None }");
  EXPECT_EQ(c.condition.debug_string(),
            "StatusCondition { entity: None, enabled_statuses: 32767, status_changes: 1024, "
            "waitset_callback: Some(..) }");
}

}  // namespace
}  // namespace zorvane::infrastructure
