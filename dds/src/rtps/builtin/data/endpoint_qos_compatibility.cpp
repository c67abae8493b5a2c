/*
 * Decides whether a writer's offer meets a reader's request by running one ordered table of small
 * predicates over the two announcements. Both public functions share that table: one needs every
 * test to pass, the other reports the policy of the first failure. A new rule therefore needs only
 * a new row, and its position decides which policy is named when several fail. No state is kept
 * between calls.
 */
#include "rtps/builtin/data/endpoint_qos_compatibility.hpp"

#include <algorithm>

namespace zorvane::rtps::builtin::data {

namespace {

namespace qos = infrastructure::qos;
using infrastructure::Duration;
using infrastructure::QosPolicyId;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;

// Kinds are ordered as declared, from the weakest offer to the strongest.
template <class Kind>
bool at_least(Kind offered, Kind requested) {
  // Compares the enumerators' numeric values, so reordering a policy's kinds would silently change
  // which endpoints match. An offer of 1 meets a request of 0 or 1 but not of 2.
  return static_cast<int>(offered) >= static_cast<int>(requested);
}

// Infinite is longer than every finite duration; finite ones compare normalised.
bool no_longer(const Duration& offered, const Duration& requested) { return offered <= requested; }

// The first representation a writer offers is the one its data is written in; an empty list
// stands for XCDR.
qos::DataRepresentationId written_representation(const qos::DataRepresentationQosPolicy& p) {
  return p.value.empty() ? qos::DataRepresentationId::XcdrDataRepresentation : p.value.front();
}

bool accepts(const qos::DataRepresentationQosPolicy& reader, qos::DataRepresentationId id) {
  // An empty reader list accepts XCDR alone, the same default the writer's side uses, so two
  // endpoints that both leave the list empty match.
  if (reader.value.empty()) return id == qos::DataRepresentationId::XcdrDataRepresentation;
  return std::ranges::find(reader.value, id) != reader.value.end();
}

using Reader = SubscriptionBuiltinTopicData;
using Writer = PublicationBuiltinTopicData;

struct Test {
  // Absent for the type-name test, which names no policy.
  std::optional<QosPolicyId> policy;
  // A plain function pointer, so the lambdas in the table cannot capture. The reader always comes
  // first, although the comparisons put the writer's offer first.
  bool (*passes)(const Reader&, const Writer&);
};

// Order matters to the reported policy: a pair failing both durability and deadline is reported as
// durability. Liveliness has two rows, one for the kind and one for the lease, and both report the
// same policy.
const Test kTests[] = {
    {QosPolicyId::Durability,
     [](const Reader& r, const Writer& w) {
       return at_least(w.durability.kind, r.durability.kind);
     }},
    {QosPolicyId::Deadline,
     [](const Reader& r, const Writer& w) {
       // The writer must promise updates at least as often as the reader expects: an offered
       // period of 1 s meets a requested 2 s, but 3 s does not. A reader asking for an infinite
       // period accepts any offer.
       return no_longer(w.deadline.period, r.deadline.period);
     }},
    {QosPolicyId::Ownership,
     [](const Reader& r, const Writer& w) { return w.ownership.kind == r.ownership.kind; }},
    {QosPolicyId::Reliability,
     [](const Reader& r, const Writer& w) {
       return at_least(w.reliability.kind, r.reliability.kind);
     }},
    {QosPolicyId::Liveliness,
     [](const Reader& r, const Writer& w) {
       return at_least(w.liveliness.kind, r.liveliness.kind);
     }},
    {QosPolicyId::Liveliness,
     [](const Reader& r, const Writer& w) {
       return no_longer(w.liveliness.lease_duration, r.liveliness.lease_duration);
     }},
    {QosPolicyId::Presentation,
     [](const Reader& r, const Writer& w) {
       // Coherent and ordered access bind only when the reader asks for them; a writer that offers
       // more than requested still passes.
       return at_least(w.presentation.access_scope, r.presentation.access_scope) &&
              (!r.presentation.coherent_access || w.presentation.coherent_access) &&
              (!r.presentation.ordered_access || w.presentation.ordered_access);
     }},
    {QosPolicyId::DestinationOrder,
     [](const Reader& r, const Writer& w) {
       return at_least(w.destination_order.kind, r.destination_order.kind);
     }},
    {QosPolicyId::LatencyBudget,
     [](const Reader& r, const Writer& w) {
       return no_longer(w.latency_budget.duration, r.latency_budget.duration);
     }},
    {std::nullopt, [](const Reader& r, const Writer& w) { return w.type_name == r.type_name; }},
    {QosPolicyId::DataRepresentation,
     [](const Reader& r, const Writer& w) {
       // Only the writer's first entry counts: a writer listing A then B does not match a reader
       // that accepts only B.
       return accepts(r.data_representation, written_representation(w.data_representation));
     }},
};

}  // namespace

bool is_qos_compatible(const Reader& reader, const Writer& writer) {
  return std::ranges::all_of(kTests, [&](const Test& t) { return t.passes(reader, writer); });
}

std::optional<QosPolicyId> first_incompatible_qos_policy(const Reader& reader,
                                                         const Writer& writer) {
  // A type-name mismatch does not stop the walk, so a data representation failure in the row after
  // it is still reported.
  for (const Test& t : kTests) {
    if (t.policy && !t.passes(reader, writer)) return t.policy;
  }
  return std::nullopt;
}

}  // namespace zorvane::rtps::builtin::data
