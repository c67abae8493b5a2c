/*
 * Calls the three QoS rule functions directly on QoS values, with no participant or network.
 * check_consistency is tried against a table of limits, history and time settings, check_supported
 * against the two settings the system refuses, and check_immutable_policies against pairs of a
 * current and a next QoS. Each rule reports its refusals under its own error kind, and the tests
 * compare that kind too.
 */
#include <gtest/gtest.h>

#include "dcps/subscription/reader_qos_rules.hpp"

namespace zorvane::dcps::subscription {
namespace {

using infrastructure::DdsError;
using infrastructure::Duration;
using infrastructure::kDurationInfinite;
using infrastructure::qos::DataReaderQos;
using infrastructure::qos::HistoryQosPolicyKind;

TEST(ReaderQosRules, ConsistencyOfLimitsHistoryAndDeadline) {
  constexpr Duration kOneSecond{1, 0};
  constexpr Duration kTwoSeconds{2, 0};
  const struct Row {
    const char* name;
    // A value of -1 means unlimited. A limited total must cover the limit per instance: 10 against
    // 20 is refused, and so is 10 against -1, because unlimited is more than 10.
    std::int32_t max_samples;
    std::int32_t per_instance;
    // The depth matters for KeepLast under a limit per instance: depth 6 over a limit of 5 is
    // refused, depth 100 passes when the limit is -1, and KeepAll passes under 5.
    HistoryQosPolicyKind history;
    // The deadline period must not be shorter than the separation; equal values pass. An infinite
    // period passes with any separation, while the longest finite one still fails against an
    // infinite separation.
    Duration period;
    // Compared as whole times, not field by field: a period of 0 s and 2'000'000'000 ns is 2
    // seconds and covers a separation of 1.5 seconds, although its seconds field is the smaller
    // one.
    Duration separation;
    bool consistent;
  } rows[] = {
      {"samples below per instance",
       10,
       20,
       HistoryQosPolicyKind::keep_last(1),
       kDurationInfinite,
       {},
       false},
      {"limited samples, unlimited per instance",
       10,
       -1,
       HistoryQosPolicyKind::keep_last(1),
       kDurationInfinite,
       {},
       false},
      {"both unlimited, deep history",
       -1,
       -1,
       HistoryQosPolicyKind::keep_last(100),
       kDurationInfinite,
       {},
       true},
      {"depth above per instance",
       -1,
       5,
       HistoryQosPolicyKind::keep_last(6),
       kDurationInfinite,
       {},
       false},
      {"keep all ignores the depth",
       -1,
       5,
       HistoryQosPolicyKind::keep_all(),
       kDurationInfinite,
       {},
       true},
      {"period shorter than separation", -1, -1, HistoryQosPolicyKind::keep_last(1), kOneSecond,
       kTwoSeconds, false},
      {"period equal to separation", -1, -1, HistoryQosPolicyKind::keep_last(1), kOneSecond,
       kOneSecond, true},
      {"nanoseconds decide equal seconds", -1, -1, HistoryQosPolicyKind::keep_last(1),
       Duration{1, 5}, Duration{1, 6}, false},
      {"carried nanoseconds are whole seconds", -1, -1, HistoryQosPolicyKind::keep_last(1),
       Duration{0, 2'000'000'000}, Duration{1, 500'000'000}, true},
      {"finite period, infinite separation", -1, -1, HistoryQosPolicyKind::keep_last(1),
       Duration{0x7fffffff, 0}, kDurationInfinite, false},
      {"infinite period, infinite separation", -1, -1, HistoryQosPolicyKind::keep_last(1),
       kDurationInfinite, kDurationInfinite, true},
      {"infinite period, any separation", -1, -1, HistoryQosPolicyKind::keep_last(1),
       kDurationInfinite, kTwoSeconds, true},
  };
  for (const auto& row : rows) {
    // A fresh default QoS for each row, so that no setting carries over from the row before.
    DataReaderQos qos;
    qos.resource_limits.max_samples = row.max_samples;
    qos.resource_limits.max_samples_per_instance = row.per_instance;
    qos.history.kind = row.history;
    qos.deadline.period = row.period;
    qos.time_based_filter.minimum_separation = row.separation;
    const auto checked = check_consistency(qos);
    // The row's name goes into the message, because a failure in any row reports this same source
    // line.
    EXPECT_EQ(checked.has_value(), row.consistent) << row.name;
    if (!checked) {
      EXPECT_EQ(checked.error().kind(), DdsError::Kind::InconsistentPolicy) << row.name;
    }
  }
}

TEST(ReaderQosRules, LatencyBudgetAndHeartbeatSuppressionAreUnsupported) {
  // The default QoS passes, so each refusal below comes from the one field that was changed.
  DataReaderQos plain;
  EXPECT_TRUE(check_supported(plain));
  DataReaderQos latency;
  latency.latency_budget.duration = Duration{0, 1};
  DataReaderQos suppression;
  suppression.reader_reliability_extension.heartbeat_suppression_duration = Duration{1, 0};
  for (const auto& qos : {latency, suppression}) {
    const auto checked = check_supported(qos);
    // An ASSERT, because error() may be read only from a failed result.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), DdsError::Kind::Unsupported);
  }
}

// What an enabled reader may change; what it may not is held by the set_qos table.
TEST(ReaderQosRules, PoliciesAnEnabledReaderMayChange) {
  const DataReaderQos current;
  DataReaderQos next;
  next.user_data.value = {1};
  next.deadline.period = Duration{1, 0};
  // Allowed as a change although check_supported refuses the value: the two rules do not look at
  // each other's concern.
  next.latency_budget.duration = Duration{0, 1};
  next.time_based_filter.minimum_separation = Duration{0, 5};
  next.reader_data_lifecycle.autopurge_disposed_samples_delay = Duration{2, 0};
  next.reader_data_lifecycle.autopurge_nowriter_samples_delay = Duration{3, 0};
  next.type_consistency_enforcement.ignore_member_names = true;
  next.lifespan_reference.kind =
      infrastructure::qos::LifespanReferenceQosPolicyKind::ByReceptionTimestamp;
  EXPECT_TRUE(check_immutable_policies(current, next));
  // A KeepAll history has no depth to compare.
  DataReaderQos all;
  all.history.kind = HistoryQosPolicyKind::keep_all();
  DataReaderQos other_depth = all;
  // The depth field still exists under KeepAll, so the two histories differ in memory and yet
  // count as the same policy.
  other_depth.history.kind.depth = 9;
  EXPECT_TRUE(check_immutable_policies(all, other_depth));
  // Changing the default history to KeepAll changes the kind itself, which is refused.
  const auto refused = check_immutable_policies(current, all);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), DdsError::Kind::ImmutablePolicy);
}

}  // namespace
}  // namespace zorvane::dcps::subscription
