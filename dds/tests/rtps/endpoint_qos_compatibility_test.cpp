// Matching a writer's offered QoS against a reader's requested QoS: one case per rule, in both
// directions where the rule is an order, and the first failing policy reported.

#include <gtest/gtest.h>

#include <functional>

#include "rtps/builtin/data/endpoint_qos_compatibility.hpp"

namespace zorvane::rtps::builtin::data {
namespace {

namespace qos = infrastructure::qos;
using infrastructure::Duration;
using infrastructure::kDurationInfinite;
using infrastructure::QosPolicyId;
using Reader = zorvane::builtin::topic::SubscriptionBuiltinTopicData;
using Writer = zorvane::builtin::topic::PublicationBuiltinTopicData;
using Rep = qos::DataRepresentationId;

// One row: `change` edits a freshly built pair, and the last two fields are the answers the two
// functions under test must give. They are kept apart because a refused pair need not have a
// policy to report.
struct CompatibilityCase {
  const char* name;
  std::function<void(Reader&, Writer&)> change;
  bool compatible;
  std::optional<QosPolicyId> first_policy;
};

TEST(EndpointQosCompatibility, Table) {
  // An empty policy stands for two outcomes: a compatible pair, and a pair refused for its type
  // names alone.
  const std::optional<QosPolicyId> none;
  const std::vector<CompatibilityCase> cases = {
      {"defaults", [](Reader&, Writer&) {}, true, none},
      {"transient-local writer, volatile reader",
       [](Reader&, Writer& w) { w.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal; },
       true, none},
      {"volatile writer, transient-local reader",
       [](Reader& r, Writer&) { r.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal; },
       false, QosPolicyId::Durability},
      {"deadline 1 s offered, infinite requested",
       [](Reader&, Writer& w) {
         w.deadline.period = {1, 0};
       },
       true, none},
      {"deadline infinite offered, 1 s requested",
       [](Reader& r, Writer&) {
         // The writer keeps its infinite default, which is longer than the 1 s asked for, so the
         // reader could wait past its deadline.
         r.deadline.period = {1, 0};
       },
       false, QosPolicyId::Deadline},
      {"deadline 1.5 s offered, 1.4 s requested",
       [](Reader& r, Writer& w) {
         // The seconds are equal, so the nanoseconds decide: 500'000'000 offered is more than
         // 400'000'000 requested. Comparing seconds alone would accept this pair.
         w.deadline.period = {1, 500'000'000};
         r.deadline.period = {1, 400'000'000};
       },
       false, QosPolicyId::Deadline},
      {"deadline equal",
       [](Reader& r, Writer& w) {
         // Equality passes, so the rule is offered <= requested and not a strict less-than.
         w.deadline.period = r.deadline.period = {1, 400'000'000};
       },
       true, none},
      // Whole seconds held in the nanoseconds count as seconds.
      {"deadline 1.5 s offered as 0 s and 1.5e9 ns, 1 s requested",
       [](Reader& r, Writer& w) {
         // 1'500'000'000 ns carries over to 1 s and 500'000'000 ns, more than the 1 s requested.
         // Comparing field by field would see 0 s against 1 s and accept.
         w.deadline.period = {0, 1'500'000'000};
         r.deadline.period = {1, 0};
       },
       false, QosPolicyId::Deadline},
      {"shared writer, exclusive reader",
       [](Reader& r, Writer&) { r.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive; }, false,
       QosPolicyId::Ownership},
      {"best-effort writer, reliable reader",
       [](Reader& r, Writer& w) {
         w.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
         r.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
       },
       false, QosPolicyId::Reliability},
      {"reliable writer, best-effort reader, blocking times differ",
       [](Reader& r, Writer& w) {
         // Infinite offered against zero requested would fail a rule like the deadline's, so
         // passing shows that the blocking time is not held to one.
         w.reliability.max_blocking_time = kDurationInfinite;
         r.reliability.max_blocking_time = {0, 0};
       },
       true, none},
      {"automatic writer, manual-by-topic reader",
       [](Reader& r, Writer&) { r.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByTopic; },
       false, QosPolicyId::Liveliness},
      {"lease infinite offered, 2 s requested",
       [](Reader& r, Writer&) {
         // Both liveliness kinds keep their defaults, which the first row shows to match, so the
         // refusal comes from the lease alone.
         r.liveliness.lease_duration = {2, 0};
       },
       false, QosPolicyId::Liveliness},
      {"access scope topic without coherent access, instance reader asking for it",
       [](Reader& r, Writer& w) {
         // Topic scope is wider than the instance scope requested, so the scope passes and only
         // the missing coherent access refuses the pair.
         w.presentation.access_scope = qos::PresentationQosAccessScopeKind::Topic;
         r.presentation.coherent_access = true;
       },
       false, QosPolicyId::Presentation},
      {"reader asks for ordered access, writer offers none",
       [](Reader& r, Writer&) { r.presentation.ordered_access = true; }, false,
       QosPolicyId::Presentation},
      {"group reader, topic writer",
       [](Reader& r, Writer& w) {
         // Both access flags stay at their defaults here, so the scope order alone decides: Group
         // asks for more than Topic offers.
         w.presentation.access_scope = qos::PresentationQosAccessScopeKind::Topic;
         r.presentation.access_scope = qos::PresentationQosAccessScopeKind::Group;
       },
       false, QosPolicyId::Presentation},
      {"by-reception writer, by-source reader",
       [](Reader& r, Writer&) {
         r.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
       },
       false, QosPolicyId::DestinationOrder},
      {"latency budget 1 ms offered, 0 requested",
       [](Reader&, Writer& w) {
         // 1'000'000 ns is 1 ms, longer than the reader's default of 0. The budget follows the
         // same direction as the deadline: offered must not exceed requested.
         w.latency_budget.duration = {0, 1'000'000};
       },
       false, QosPolicyId::LatencyBudget},
      {"type names differ: refused, but no policy to name",
       [](Reader& r, Writer& w) {
         // Only is_qos_compatible reveals this mismatch. A caller that looked at the policy alone
         // would take the pair for a match.
         r.type_name = "A";
         w.type_name = "B";
       },
       false, none},
      {"writer XCDR2, reader empty (XCDR)",
       [](Reader& r, Writer& w) {
         // An empty list counts as one holding just XCDR, so this reader does not accept the
         // writer's XCDR2.
         w.data_representation.value = {Rep::Xcdr2DataRepresentation};
         r.data_representation.value = {};
       },
       false, QosPolicyId::DataRepresentation},
      {"writer empty (XCDR), reader XCDR",
       [](Reader&, Writer& w) { w.data_representation.value = {}; }, true, none},
      // The writer writes in its first representation; a later one does not help.
      {"writer XCDR2 then XCDR, reader XCDR",
       [](Reader&, Writer& w) {
         w.data_representation.value = {Rep::Xcdr2DataRepresentation, Rep::XcdrDataRepresentation};
       },
       false, QosPolicyId::DataRepresentation},
      {"writer XCDR then XCDR2, reader XCDR2 then XCDR",
       [](Reader& r, Writer& w) {
         // The writer's first entry, XCDR, is looked up in the reader's whole list and found in
         // second place, so the two first entries need not be equal.
         w.data_representation.value = {Rep::XcdrDataRepresentation, Rep::Xcdr2DataRepresentation};
         r.data_representation.value = {Rep::Xcdr2DataRepresentation, Rep::XcdrDataRepresentation};
       },
       true, none},
      // Not compared: partitions, user data, lifespan and the like.
      {"policies that take no part",
       [](Reader& r, Writer& w) {
         // Topic and partition names differ here and the pair still passes, so a compatible answer
         // says nothing about whether those match.
         r.partition.name = {"a"};
         w.partition.name = {"b"};
         w.user_data.value = {1};
         w.lifespan.duration = {1, 0};
         r.time_based_filter.minimum_separation = {5, 0};
         w.ownership_strength.value = 9;
         r.topic_name = "x";
       },
       true, none},
      // The first failing test decides.
      {"durability and reliability both fail",
       [](Reader& r, Writer& w) {
         // The default volatile writer already fails a persistent reader, and reliability fails as
         // well. Reporting Durability pins down that it is tested before Reliability.
         r.durability.kind = qos::DurabilityQosPolicyKind::Persistent;
         w.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
         r.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
       },
       false, QosPolicyId::Durability},
      {"type names and data representation both fail",
       [](Reader& r, Writer& w) {
         // The differing names refuse the pair but do not end the search for a policy, so the data
         // representation is still named.
         r.type_name = "A";
         w.data_representation.value = {Rep::Xcdr2DataRepresentation};
       },
       false, QosPolicyId::DataRepresentation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pair for each row keeps the changes of one row from leaking into the next.
    Reader reader;
    Writer writer;
    c.change(reader, writer);
    EXPECT_EQ(is_qos_compatible(reader, writer), c.compatible);
    // Asking both functions about the same pair keeps them in step: apart from the row where only
    // type names differ, a pair is compatible exactly when no policy is reported.
    EXPECT_EQ(first_incompatible_qos_policy(reader, writer), c.first_policy);
  }
}

}  // namespace
}  // namespace zorvane::rtps::builtin::data
