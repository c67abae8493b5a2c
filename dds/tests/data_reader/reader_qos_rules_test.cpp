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
    std::int32_t max_samples;
    std::int32_t per_instance;
    HistoryQosPolicyKind history;
    Duration period;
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
      {"finite period, infinite separation", -1, -1, HistoryQosPolicyKind::keep_last(1),
       Duration{0x7fffffff, 0}, kDurationInfinite, false},
      {"infinite period, infinite separation", -1, -1, HistoryQosPolicyKind::keep_last(1),
       kDurationInfinite, kDurationInfinite, true},
      {"infinite period, any separation", -1, -1, HistoryQosPolicyKind::keep_last(1),
       kDurationInfinite, kTwoSeconds, true},
  };
  for (const auto& row : rows) {
    DataReaderQos qos;
    qos.resource_limits.max_samples = row.max_samples;
    qos.resource_limits.max_samples_per_instance = row.per_instance;
    qos.history.kind = row.history;
    qos.deadline.period = row.period;
    qos.time_based_filter.minimum_separation = row.separation;
    const auto checked = check_consistency(qos);
    EXPECT_EQ(checked.has_value(), row.consistent) << row.name;
    if (!checked) {
      EXPECT_EQ(checked.error().kind(), DdsError::Kind::InconsistentPolicy) << row.name;
    }
  }
}

TEST(ReaderQosRules, LatencyBudgetAndHeartbeatSuppressionAreUnsupported) {
  DataReaderQos plain;
  EXPECT_TRUE(check_supported(plain));
  DataReaderQos latency;
  latency.latency_budget.duration = Duration{0, 1};
  DataReaderQos suppression;
  suppression.reader_reliability_extension.heartbeat_suppression_duration = Duration{1, 0};
  for (const auto& qos : {latency, suppression}) {
    const auto checked = check_supported(qos);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), DdsError::Kind::Unsupported);
  }
}

}  // namespace
}  // namespace zorvane::dcps::subscription
