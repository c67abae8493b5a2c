/*
 * Tests the three rules for a topic's QoS, first as plain functions and then on live topics. The
 * table tests change one default TopicQos at a time and compare the kind of error that
 * check_resource_limits, check_supported and check_immutable return. The last test then walks a
 * participant from disabled to enabled and shows when each rule takes effect: limits at creation,
 * support at enabling, immutability on set_qos of an enabled topic. Its steps build on each other,
 * since the topic accepted while disabled is used again after the participant is enabled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/topic/topic_qos_rules.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::topic {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using entities_testing::use_count;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::Duration;
using infrastructure::qos::HistoryQosPolicyKind;
using infrastructure::qos::TopicQos;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;
namespace qos = infrastructure::qos;

// Gives a passing check the value nullopt, so that a table can state "passes" and "fails with this
// kind" in one field and compare both with EXPECT_EQ.
std::optional<DdsError::Kind> kind_of(const DdsResult<void>& result) {
  if (result) return std::nullopt;
  return result.error().kind();
}

// One change with the expected answer of two independent checks. No row fails both, which shows
// that neither check reports what belongs to the other.
struct SingleRow {
  const char* name;
  std::function<void(TopicQos&)> change;
  std::optional<DdsError::Kind> limits;     // rule R
  std::optional<DdsError::Kind> supported;  // rule U
};

TEST(TopicQosRules, ResourceLimitsAndUnsupportedValues) {
  constexpr auto kInconsistent = DdsError::Kind::InconsistentPolicy;
  constexpr auto kUnsupported = DdsError::Kind::Unsupported;
  const std::vector<SingleRow> rows = {
      {"defaults", [](TopicQos&) {}, std::nullopt, std::nullopt},
      {"max_samples limited, per instance unlimited",
       [](TopicQos& q) { q.resource_limits.max_samples = 10; }, kInconsistent, std::nullopt},
      {"both unlimited with a deep keep-last",
       [](TopicQos& q) { q.history.kind = HistoryQosPolicyKind::keep_last(100); }, std::nullopt,
       std::nullopt},
      {"keep-last deeper than per instance",
       [](TopicQos& q) {
         // 5 kept samples exceed the 4 allowed for one instance; the unlimited total does not
         // help.
         q.resource_limits.max_samples_per_instance = 4;
         q.history.kind = HistoryQosPolicyKind::keep_last(5);
       },
       kInconsistent, std::nullopt},
      {"keep-all with per instance",
       [](TopicQos& q) {
         // The same limit of 4 passes with keep-all, which has no depth to compare with it.
         q.resource_limits.max_samples_per_instance = 4;
         q.history.kind = HistoryQosPolicyKind::keep_all();
       },
       std::nullopt, std::nullopt},
      {"max_samples below per instance",
       [](TopicQos& q) {
         q.resource_limits.max_samples = 3;
         q.resource_limits.max_samples_per_instance = 4;
       },
       kInconsistent, std::nullopt},
      {"max_samples equal to per instance and depth",
       [](TopicQos& q) {
         // Equality passes on both comparisons: the total 4 is not below 4 and the depth 4 is not
         // above 4.
         q.resource_limits.max_samples = 4;
         q.resource_limits.max_samples_per_instance = 4;
         q.history.kind = HistoryQosPolicyKind::keep_last(4);
       },
       std::nullopt, std::nullopt},
      {"max_instances alone is not tested",
       [](TopicQos& q) { q.resource_limits.max_instances = 1; }, std::nullopt, std::nullopt},
      {"topic data", [](TopicQos& q) { q.topic_data.value = {1}; }, std::nullopt, kUnsupported},
      {"durability service cleanup delay",
       [](TopicQos& q) {
         q.durability_service.service_cleanup_delay = Duration{1, 0};
       },
       std::nullopt, kUnsupported},
      {"durability service depth",
       [](TopicQos& q) { q.durability_service.history_kind = HistoryQosPolicyKind::keep_last(2); },
       std::nullopt, kUnsupported},
      {"durability service limit", [](TopicQos& q) { q.durability_service.max_instances = 5; },
       std::nullopt, kUnsupported},
      {"latency budget",
       [](TopicQos& q) {
         // One nanosecond is enough to be refused: the check looks for any departure from the
         // default, not for a large value.
         q.latency_budget.duration = Duration{0, 1};
       },
       std::nullopt, kUnsupported},
      {"transport priority", [](TopicQos& q) { q.transport_priority.value = 1; }, std::nullopt,
       kUnsupported},
  };
  for (const auto& row : rows) {
    // A new default QoS for each row keeps the changes from adding up.
    TopicQos qos;
    row.change(qos);
    EXPECT_EQ(kind_of(check_resource_limits(qos)), row.limits) << row.name;
    EXPECT_EQ(kind_of(check_supported(qos)), row.supported) << row.name;
  }
}

// Compares a default QoS with a copy that has one change. The deadline and the lifespan may
// differ; each change in the second table must be reported as ImmutablePolicy.
TEST(TopicQosRules, OnlyDeadlineAndLifespanMayChangeOnceEnabled) {
  const std::vector<std::pair<const char*, std::function<void(TopicQos&)>>> mutable_rows = {
      {"deadline",
       [](TopicQos& q) {
         q.deadline.period = Duration{1, 0};
       }},
      {"lifespan",
       [](TopicQos& q) {
         q.lifespan.duration = Duration{2, 0};
       }},
      // The depth of keep-all takes no part.
      {"nothing", [](TopicQos&) {}},
  };
  const std::vector<std::pair<const char*, std::function<void(TopicQos&)>>> immutable_rows = {
      {"durability",
       [](TopicQos& q) { q.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal; }},
      {"ownership", [](TopicQos& q) { q.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive; }},
      {"reliability kind",
       [](TopicQos& q) { q.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable; }},
      {"max_blocking_time",
       [](TopicQos& q) {
         // A field inside a policy counts as much as its kind: the reliability kind stays the same
         // here and the change is still refused.
         q.reliability.max_blocking_time = Duration{1, 0};
       }},
      {"liveliness lease",
       [](TopicQos& q) {
         q.liveliness.lease_duration = Duration{5, 0};
       }},
      {"history depth", [](TopicQos& q) { q.history.kind = HistoryQosPolicyKind::keep_last(2); }},
      {"history strict", [](TopicQos& q) { q.history.strict = !q.history.strict; }},
      {"resource limits", [](TopicQos& q) { q.resource_limits.max_instances = 3; }},
      {"durability service", [](TopicQos& q) { q.durability_service.max_samples = 3; }},
      {"destination order",
       [](TopicQos& q) {
         q.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
       }},
      {"data representation order",
       [](TopicQos& q) {
         q.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation,
                                        qos::DataRepresentationId::XcdrDataRepresentation};
       }},
  };
  const TopicQos current;
  for (const auto& [name, change] : mutable_rows) {
    TopicQos next;
    change(next);
    EXPECT_TRUE(check_immutable(current, next)) << name;
  }
  for (const auto& [name, change] : immutable_rows) {
    TopicQos next;
    change(next);
    EXPECT_EQ(kind_of(check_immutable(current, next)), DdsError::Kind::ImmutablePolicy) << name;
  }
}

// Each rule at its time: R at creation, U at enabling, I on an enabled topic's set_qos.
std::string rules_at_their_times() {
  // The scene's participant starts disabled, so a topic can be created without being enabled at
  // the same time.
  Scene disabled(false);
  ZORVANE_REQUIRE(disabled.participant);
  TopicQos inconsistent;
  // A total of 10 with an unlimited per-instance limit is refused at creation, even though nothing
  // is enabled yet.
  inconsistent.resource_limits.max_samples = 10;
  ZORVANE_REQUIRE(
      fails_with(disabled.topic("T", inconsistent), DdsError::Kind::InconsistentPolicy));
  ZORVANE_REQUIRE(use_count(*disabled.participant) == 0);

  TopicQos with_data;
  // Topic data is not supported, yet the creation takes it, because support is tested only when
  // the topic is enabled.
  with_data.topic_data.value = {7};
  auto accepted = disabled.topic("T", with_data);
  ZORVANE_REQUIRE(accepted);
  ZORVANE_REQUIRE(!(*accepted)->is_enabled());
  // The participant is still disabled, and that is reported before the unsupported data is looked
  // at.
  ZORVANE_REQUIRE(fails_with((*accepted)->enable(), DdsError::Kind::PreconditionNotMet));
  // Enabling the participant succeeds although it holds a topic that cannot be enabled; that topic
  // simply stays disabled.
  ZORVANE_REQUIRE(disabled.participant->enable());
  ZORVANE_REQUIRE(fails_with((*accepted)->enable(), DdsError::Kind::Unsupported));
  ZORVANE_REQUIRE(!(*accepted)->is_enabled());
  ZORVANE_REQUIRE(use_count(*disabled.participant) == 1);
  // Creation under an enabled, autoenabling participant enables at once, so it is refused
  // there, and the type name's use count goes back.
  ZORVANE_REQUIRE(fails_with(disabled.topic("U", with_data), DdsError::Kind::Unsupported));
  ZORVANE_REQUIRE(use_count(*disabled.participant) == 1);

  auto enabled = disabled.topic("E");
  ZORVANE_REQUIRE(enabled && (*enabled)->is_enabled());
  TopicQos changed;
  changed.deadline.period = Duration{3, 0};
  changed.lifespan.duration = Duration{4, 0};
  ZORVANE_REQUIRE((*enabled)->set_qos(changed));
  ZORVANE_REQUIRE((*enabled)->get_qos().value() == changed);
  // Taken after the accepted change and before the two refused ones, so the comparison below shows
  // that neither altered the stored QoS.
  const auto snapshot = (*enabled)->qos_arc().value();
  changed.reliability.max_blocking_time = Duration{1, 0};
  ZORVANE_REQUIRE(fails_with((*enabled)->set_qos(changed), DdsError::Kind::ImmutablePolicy));
  // `changed` now breaks two rules, the new blocking time and the transport priority. The answer
  // is Unsupported, so support is tested before immutability.
  changed.transport_priority.value = 2;
  ZORVANE_REQUIRE(fails_with((*enabled)->set_qos(changed), DdsError::Kind::Unsupported));
  ZORVANE_REQUIRE(*snapshot == (*enabled)->get_qos().value());

  // The same change on a topic that is not enabled is taken.
  TopicQos blocking;
  // Starts from the defaults, so it also drops the topic data that kept this topic from being
  // enabled.
  blocking.reliability.max_blocking_time = Duration{1, 0};
  ZORVANE_REQUIRE((*accepted)->set_qos(blocking));
  ZORVANE_REQUIRE((*accepted)->get_qos().value() == blocking);

  // A builtin topic refuses even its own current QoS, so the refusal does not depend on what would
  // change.
  for (const auto& builtin : disabled.participant->builtin_topics()) {
    ZORVANE_REQUIRE(fails_with(builtin->set_qos(builtin->get_qos().value()),
                               DdsError::Kind::PreconditionNotMet));
  }
  return "ok";
}

TEST(TopicQosRules, EachRuleAppliesAtItsTime) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), rules_at_their_times));
}

}  // namespace
}  // namespace zorvane::dcps::topic
